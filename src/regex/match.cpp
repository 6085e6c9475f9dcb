// The matcher: runs one compiled record over a text of a given length (a 0 byte in it is a
// character like any other; the byte after it holds 0) and reports the leftmost
// match at or after the search start, with the longest length from that start (or the first
// length found while longest_match is off).
//
// It scans for a candidate start by the record's first state (one table lookup per byte, skip
// lengths, or a substring search), then explores the alternatives from there by backtracking
// over an explicit stack of (state, text position) entries, taken last in, first out.
//
// Bounds: the text is read up to its end and the 0 byte there, whose table entries the steps
// look up as they would a byte's and then tell apart from a 0 byte of the text by its place
// alone; never past it, and one byte before the line start
// for the word tests (callers keep a readable non-word byte there). After its first
// visit_after steps (match_memory.h) a call marks every (state, position) pair it expands in a
// visited set and steps no marked pair again: a pair that led to no match from one candidate start
// leads to none from a later one, because whether a match is accepted depends on its start only
// through the two tests below, and those are settled before a candidate is explored (a start
// on the second byte of a double-byte character is never explored; under word_mode the set is
// wiped for every candidate, and entries past the end of the start's word are dropped). A
// pair is marked when it is taken from the stack, not when it is pushed, so the order in which
// matches are found is the plain backtracker's. The work of a call is thus bounded by
// visit_after plus states x (text length + 1), times the candidates under word_mode. The
// stack and the set live on the heap, grow on demand and are kept between calls; only a
// failed allocation ends a call early, with -9.
//
// A call that asks only whether there is a match (match_goal::any) outside word_mode goes to the
// lazily built automaton first (match_dfa.h), which follows the same stepping rules
// (match_steps.h) for the records it takes; the backtracker answers the calls it declines.
#include "regex/match.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "common/sjis.h"
#include "regex/match_dfa.h"
#include "regex/match_steps.h"

namespace sjgrep {
namespace {

constexpr std::uint8_t no_state_number = 0xFF;
// Every state takes at least min_state_size bytes of state code, so the numbers fit in a byte
// below the marker.
static_assert(max_table_states < no_state_number);

// How exploring a candidate went on.
enum class flow {
    go_on,      // nothing decided yet
    matched,    // the candidate holds a match: report it
    no_memory,  // the stack or the visited set could not grow (re_error -9)
};

// Numbers the states reachable from the first one densely, in the order they are met, for
// the rows of the visited set; returns how many there are. The first state is never a target
// and needs no number.
class state_numbering {
  public:
    void number(compiled_expr record) {
        record_ = record;
        count_ = 0;
        std::memset(number_, no_state_number, sizeof number_);
        std::uint16_t queue[record_layout::state_code_limit];
        std::size_t head = 0, tail = 0;
        auto meet = [&](std::uint16_t target) {
            if (target == 0 || target >= record_layout::state_code_limit) return;
            if (number_[target] != no_state_number) return;
            number_[target] = static_cast<std::uint8_t>(count_++);
            queue[tail++] = target;
        };
        successors(0, meet);
        while (head < tail)
            successors(queue[head++], meet);
    }

    unsigned count() const { return count_; }
    unsigned of(std::uint16_t state) const { return number_[state]; }

  private:
    // The targets of the state at `state`: of a literal run its one word, of a table state
    // the word of every position it has (a position has a table bit or, for a first-state
    // `^`, only a kind).
    template <class Meet>
    void successors(std::uint16_t state, Meet& meet) const {
        const std::uint8_t kind = record_.code(state);
        if (kind == KIND_LITERAL_RUN || kind == KIND_CLASS_SCAN) {
            meet(record_.target(state));
            return;
        }
        if (kind != KIND_TABLE_STATE) return;
        const state_table_view table = record_.state_table(state);
        const unsigned used = table.positions_with_bits();
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            if ((used & (1u << i)) != 0 || table.kind(i) != 0) meet(record_.target(state + i));
        }
    }

    compiled_expr record_;
    // Filled by number(), only for a call that starts its visited set.
    std::uint8_t number_[record_layout::state_code_limit];
    unsigned count_ = 0;
};

// Tells for candidate starts, taken in increasing order and none before the call's known
// boundary, whether one lies on the second byte of a double-byte character. It walks on from
// the last character boundary it knows and never back past the known one, so a call's walking
// is bounded by the span from there to the end of what it scans, however long the run of
// lead-class bytes. Counts the bytes it walks back over.
class trail_byte_test {
  public:
    explicit trail_byte_test(const std::uint8_t* known_boundary) : floor_(known_boundary) {}

    bool holds(const std::uint8_t* p) {
        if (p == floor_ || !is_trail_byte(p[0]) || !is_lead_byte(p[-1])) return false;
        if (boundary_ == nullptr || boundary_ > p + 1) {
            // The byte before a run of lead-class bytes is none, so the run starts a character;
            // so does the known boundary.
            const std::size_t run = lead_run_before(floor_, p);
            boundary_ = p - run;
            steps_ += run;
        }
        while (boundary_ < p)
            boundary_ += is_lead_byte(*boundary_) ? 2 : 1;
        return boundary_ > p;
    }

    std::size_t steps() const { return steps_; }
    void count_steps(std::size_t bytes) { steps_ += bytes; }

  private:
    const std::uint8_t* floor_;
    const std::uint8_t* boundary_ = nullptr;  // a character boundary at or before p + 1
    std::size_t steps_ = 0;
};

class matcher {
  public:
    matcher(regex_engine& engine, compiled_expr record, const std::uint8_t* line_start,
            const std::uint8_t* text_end, const std::uint8_t* known_boundary, match_options options)
        : memory_(engine.matcher_memory),
          word_table_(engine.word_table),
          word_mode_(options.word_mode),
          first_suffices_(!options.longest_match || options.goal == match_goal::any),
          record_(record),
          line_start_(line_start),
          text_end_(text_end),
          known_boundary_(known_boundary),
          trail_test_(known_boundary),
          visit_after_(engine.matcher_memory.visit_after),
          entries_(engine.matcher_memory.stack.entries()),
          capacity_(engine.matcher_memory.stack.capacity()) {}
    ~matcher() {
        if (visiting_) memory_.visited.end();
        memory_.last_call = match_work{expansions_, numbering_.count(), separate_starts_};
        memory_.boundary_steps += trail_test_.steps();
    }
    matcher(const matcher&) = delete;
    matcher& operator=(const matcher&) = delete;

    flow search(const std::uint8_t* search_start) {
        switch (record_.kind()) {
            case KIND_TABLE_STATE:
                return search_table_first(search_start);
            case KIND_CLASS_SCAN:
                return search_class_first(search_start);
            case KIND_LITERAL_RUN:
                return search_literal_first(search_start);
            default:
                return flow::go_on;
        }
    }

    bool found() const { return found_; }
    const std::uint8_t* start() const { return start_; }
    std::size_t best() const { return best_; }

  private:
    state_table_view first_table() const { return record_.state_table(0); }

    // ---- the scans for a candidate start, by record kind ---------------------------------

    flow search_table_first(const std::uint8_t* s) {
        const state_table_view table = first_table();
        if (s == line_start_ && holds_line_start_position(table)) {
            flow f = line_start_candidate(table, s);
            if (f != flow::go_on || s == text_end_) return f;
            ++s;
        }
        // Nothing starts a candidate after the line start: the scan would only reach the end.
        if (record_.first_state_takes_no_byte()) return end_of_text(table, text_end_);
        const std::uint8_t* bits = table.entries();
        for (;;) {
            s = skip_untaken(bits, s);
            if (*s == 0) {
                if (s == text_end_) return end_of_text(table, s);
                if (record_.first_state_nul() == 0) {
                    ++s;
                    continue;
                }
            }
            if (begin_candidate(s)) {
                flow f = first_state_step(table, s);
                if (f == flow::go_on) f = explore();
                if (f != flow::go_on) return f;
            }
            ++s;
        }
    }

    // The `^` targets and the first state's other positions are tried together as the
    // candidate at the line start, also on an empty text (where the end-of-text check follows
    // when they give nothing).
    flow line_start_candidate(state_table_view table, const std::uint8_t* s) {
        const bool at_end = s == text_end_;
        if (!begin_candidate(s)) return at_end ? end_of_text(table, s) : flow::go_on;
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            if (table.kind(i) == TOK_BOL && !push(record_.target(i), s)) {
                return flow::no_memory;
            }
        }
        flow f = !at_end ? first_state_step(table, s) : flow::go_on;
        if (f == flow::go_on) f = explore();
        if (f == flow::go_on && at_end) f = end_of_text(table, s);
        return f;
    }

    static bool holds_line_start_position(state_table_view table) {
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            if (table.kind(i) == TOK_BOL) return true;
        }
        return false;
    }

    // A zero-length match at the text's end comes only from a `$`, or a `\>` that holds there,
    // whose target is accept.
    flow end_of_text(state_table_view table, const std::uint8_t* s) {
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            std::uint8_t kind = table.kind(i);
            bool ends_here = kind == TOK_EOL || (kind == TOK_WORD_END && word_end_holds(s));
            if (ends_here && record_.target(i) == 0) {
                start_ = s;
                found_ = true;
                best_ = 0;
                return flow::matched;
            }
        }
        return flow::go_on;
    }

    flow search_class_first(const std::uint8_t* s) {
        const state_table_view table = first_table();
        const std::uint8_t* skip = table.entries();  // skip lengths: 0 where a candidate starts
        std::uint16_t target = record_.target(0);
        for (;;) {
            s = skip_class_scan(skip, s);
            if (*s == 0) {
                if (s == text_end_) return flow::go_on;
                if (record_.first_state_nul() == 0) {
                    ++s;
                    continue;
                }
            }
            const std::uint8_t* next = s + 1;    // behind the character at s
            const std::uint8_t* resume = s + 1;  // where the scan goes on after a failure
            if (is_lead_byte(*s)) {
                // A failed double-byte candidate resumes at the next character, never on its
                // trail byte, which may itself have a lead byte's value.
                if (s + 1 == text_end_) {
                    s = next;
                    continue;
                }
                next = s + 2;
                if (is_trail_byte(s[1])) resume = next;
                if (!class_contains(record_, table, 0, s)) {
                    s = resume;
                    continue;
                }
            }
            if (begin_candidate(s)) {
                flow f = target == 0 ? accept(next) : expand(target, next);
                if (f == flow::go_on) f = explore();
                if (f != flow::go_on) return f;
            }
            s = resume;
        }
    }

    flow search_literal_first(const std::uint8_t* s) {
        const literal_run_view first_run = record_.literal_run(0);
        std::uint16_t target = record_.target(0);
        const std::size_t run_len = first_run.length();
        for (;;) {
            const std::uint8_t* d = find_run(first_run, s, text_end_);
            if (d == nullptr) return flow::go_on;
            if (begin_candidate(d)) {
                if (!push(target, d + run_len)) return flow::no_memory;
                flow f = explore();
                if (f != flow::go_on) return f;
            }
            s = d + 1;
        }
    }

    // ---- one candidate --------------------------------------------------------------------

    // Takes d as the candidate start, unless no match from there can be accepted: one that
    // starts on the second byte of a double-byte character, or under word_mode one whose
    // start follows a word character. Under word_mode a match also ends within the start's
    // word, so entries past its end are dropped, and the visited set starts afresh.
    bool begin_candidate(const std::uint8_t* d) {
        if (trail_test_.holds(d)) return false;
        if (word_mode_) {
            if (word_before(d)) return false;
            word_end_ = d;
            while (is_word(*word_end_))
                ++word_end_;
            if (visiting_) {
                memory_.visited.begin(d, numbering_.count());
                ++separate_starts_;
            }
        }
        start_ = d;
        return true;
    }

    flow explore() {
        flow f = run_stack();
        if (f == flow::go_on && found_) return flow::matched;
        return f;
    }

    flow run_stack() {
        while (top_ != 0) {
            const stack_entry e = entries_[--top_];
            const std::uint8_t* s = line_start_ + e.offset;
            flow f = e.target == 0 ? accept(s) : expand(e.target, s);
            if (f != flow::go_on) return f;
        }
        return flow::go_on;
    }

    // Steps the state at `state` from s, unless the pair was stepped before in this call (once
    // the visited set is on) or lies past the start's word under word_mode.
    flow expand(std::uint16_t state, const std::uint8_t* s) {
        if (word_mode_ && s > word_end_) return flow::go_on;
        if (!visiting_ && expansions_ >= visit_after_) start_visiting();
        if (visiting_) {
            switch (memory_.visited.mark(s, numbering_.of(state), memory_.byte_limit)) {
                case visited_set::mark_result::seen:
                    return flow::go_on;
                case visited_set::mark_result::no_memory:
                    return flow::no_memory;
                case visited_set::mark_result::marked:
                    break;
            }
        }
        ++expansions_;
        return state_step(state, s);
    }

    // From the candidate now explored on, every pair stepped is marked. Its state is a
    // target, so there is at least one numbered state.
    void start_visiting() {
        visiting_ = true;
        numbering_.number(record_);
        memory_.visited.begin(start_, numbering_.count());
        if (word_mode_) ++separate_starts_;
    }

    bool push(std::uint16_t target, const std::uint8_t* s) {
        if (top_ == capacity_) {
            if (!memory_.stack.grow(memory_.byte_limit)) return false;
            entries_ = memory_.stack.entries();
            capacity_ = memory_.stack.capacity();
        }
        entries_[top_++] = stack_entry{static_cast<std::uint32_t>(s - line_start_), target};
        return true;
    }

    // ---- steps ----------------------------------------------------------------------------

    // The first state at a candidate start s (before the text's end): each position that the
    // byte takes pushes where it leads.
    flow first_state_step(state_table_view table, const std::uint8_t* s) {
        unsigned set = first_state_takes(record_, table, *s);
        while (set != 0) {
            auto i = static_cast<unsigned>(std::countr_zero(set));
            set &= set - 1;
            const std::uint8_t* end = first_position_end(table, i, s);
            if (end != nullptr && !push(record_.target(i), end)) return flow::no_memory;
        }
        return flow::go_on;
    }

    // Where position i of the first state leads from s, or null when it does not hold. At a
    // lead byte only character positions hold; a zero-width position holds at other bytes.
    const std::uint8_t* first_position_end(state_table_view table, unsigned i,
                                           const std::uint8_t* s) {
        std::uint8_t kind = table.kind(i);
        if (is_lead_byte(s[0])) {
            static_assert(!zero_width_holds_at_lead(true));
            if (s + 1 == text_end_ || !is_character_kind(kind)) return nullptr;
            return takes_double_byte(record_, table, i, kind, s) ? s + 2 : nullptr;
        }
        switch (kind) {
            case TOK_EOL:  // the text's end is the end-of-text check's; here only a CR before it
                return s[0] == CR && s + 1 == text_end_ ? s : nullptr;
            case TOK_ACCEPT:
                return s;
            case TOK_WORD_START:
                return word_start_holds(s) ? s : nullptr;
            case TOK_WORD_END:
                return word_end_holds(s) ? s : nullptr;
            default:  // a single-byte literal (the table has decided), `.`, a class, `\w`
                return s + 1;
        }
    }

    flow state_step(std::uint16_t state, const std::uint8_t* s) {
        if (record_.code(state) == KIND_LITERAL_RUN) return run_step(state, s);
        return table_step(state, s);
    }

    // Each position of the entry pushes where it leads; two positions that lead to the same
    // state at the same place (as in `(a|a)`) push it once, which the later one would only
    // repeat.
    flow table_step(std::uint16_t state, const std::uint8_t* s) {
        const state_table_view table = record_.state_table(state);
        unsigned set = table.bits(*s);
        std::uint16_t pushed_target[table_layout::max_positions];
        const std::uint8_t* pushed_end[table_layout::max_positions];
        unsigned pushed = 0;
        while (set != 0) {
            auto i = static_cast<unsigned>(std::countr_zero(set));
            set &= set - 1;
            const std::uint8_t* end = position_end(table, i, s);
            if (end == nullptr) continue;
            const std::uint16_t target = record_.target(state + i);
            bool again = false;
            for (unsigned k = 0; k < pushed && !again; ++k)
                again = pushed_target[k] == target && pushed_end[k] == end;
            if (again) continue;
            if (!push(target, end)) return flow::no_memory;
            pushed_target[pushed] = target;
            pushed_end[pushed++] = end;
        }
        return flow::go_on;
    }

    // Where position i of a state after the first leads from s, or null when it does not
    // hold there.
    const std::uint8_t* position_end(state_table_view table, unsigned i,
                                     const std::uint8_t* s) const {
        std::uint8_t kind = table.kind(i);
        std::uint8_t c = s[0];
        const bool at_end = s == text_end_;
        bool lead = is_lead_byte(c);
        if (lead && s + 1 != text_end_) {
            if (is_character_kind(kind))
                return takes_double_byte(record_, table, i, kind, s) ? s + 2 : nullptr;
        } else if (lead && kind == TOK_CLASS) {
            return nullptr;  // a lead byte just before the end is no character
        }
        // The zero-width positions below hold at a lead byte too.
        static_assert(zero_width_holds_at_lead(false));
        switch (kind) {
            case TOK_ACCEPT:
                return s;
            case TOK_WORD_START:
            case TOK_WORD_END:
                // \< has its bits at the word characters, \> at the others: the boundary holds
                // when the byte before s is of the other sort.
                return (table.bits(s[-1]) & (1u << i)) != 0 ? nullptr : s;
            case TOK_BOL:
                return s == line_start_ && !at_end ? s : nullptr;
            case TOK_EOL:
                return at_end || (c == CR && s + 1 == text_end_) ? s : nullptr;
            default:  // a character position: none is left at the end
                return lead || at_end ? nullptr : s + 1;
        }
    }

    flow run_step(std::uint16_t state, const std::uint8_t* s) {
        const std::uint8_t* run = record_.literal_run(state).text();
        std::size_t n = 0;
        for (; run[n] != 0; ++n) {
            if (s[n] != run[n]) return flow::go_on;  // the entry dies
        }
        if (!push(record_.target(state), s + n)) return flow::no_memory;
        return flow::go_on;
    }

    // A match from the candidate start to s. The start is never on a trail byte: such a
    // candidate is not explored.
    flow accept(const std::uint8_t* s) {
        if (word_mode_ && !is_whole_word(start_, s)) return flow::go_on;
        found_ = true;
        auto len = static_cast<std::size_t>(s - start_);
        if (len > best_) best_ = len;
        return first_suffices_ ? flow::matched : flow::go_on;
    }

    // ---- character and word tests ---------------------------------------------------------

    // Whether p is the second byte of a double-byte character; the cheap byte-class tests
    // come first, the walk back only when they allow it: to the known boundary, or for the
    // byte before it (a word test at the search start) to the line start.
    bool starts_on_trail_byte(const std::uint8_t* p) {
        if (p <= line_start_ || !is_trail_byte(p[0]) || !is_lead_byte(p[-1])) return false;
        const std::size_t run =
            lead_run_before(p >= known_boundary_ ? known_boundary_ : line_start_, p);
        trail_test_.count_steps(run);
        return (run & 1) != 0;
    }

    bool is_word(std::uint8_t b) const { return word_table_[b] != 0; }

    // The byte before s is a word character that is not the trail byte of a double-byte one.
    bool word_before(const std::uint8_t* s) {
        return s != line_start_ && is_word(s[-1]) && !starts_on_trail_byte(s - 1);
    }

    bool word_start_holds(const std::uint8_t* s) { return !word_before(s); }
    bool word_end_holds(const std::uint8_t* s) { return word_before(s); }

    bool is_whole_word(const std::uint8_t* d, const std::uint8_t* s) {
        for (const std::uint8_t* p = d; p < s; ++p) {
            if (!is_word(*p)) return false;
        }
        return !word_before(d) && !is_word(*s);
    }

    match_memory& memory_;
    // The switches of the call, read once: the stack's stores could otherwise alias them.
    const std::uint8_t* word_table_;
    const bool word_mode_;
    const bool first_suffices_;  // longest_match off, or only whether there is a match is asked
    compiled_expr record_;
    const std::uint8_t* line_start_;
    const std::uint8_t* text_end_;        // the byte after the text, which holds 0
    const std::uint8_t* known_boundary_;  // the call's, or the line start
    trail_byte_test trail_test_;
    state_numbering numbering_;               // made when the visited set starts
    const std::uint8_t* start_ = nullptr;     // the candidate start d
    const std::uint8_t* word_end_ = nullptr;  // under word_mode: the end of d's word
    const std::size_t visit_after_;
    bool visiting_ = false;            // the visited set is on
    std::size_t expansions_ = 0;       // states stepped so far in this call
    std::size_t separate_starts_ = 0;  // candidates that had a visited set of their own
    // The stack's entries: taken last in, first out; the top is kept here.
    stack_entry* entries_;
    std::size_t top_ = 0;
    std::size_t capacity_;
    bool found_ = false;
    std::size_t best_ = 0;
};

}  // namespace

int re_match(regex_engine& engine, compiled_expr record, const std::uint8_t* search_start,
             const std::uint8_t* line_start, const std::uint8_t* text_end,
             const std::uint8_t** match_pos, std::size_t* match_len, match_options options) {
    assert(line_start <= search_start && search_start <= text_end && *text_end == 0);
    *match_pos = nullptr;
    *match_len = 0;
    const std::uint8_t* known_boundary =
        options.known_boundary != nullptr ? options.known_boundary : line_start;
    if (options.goal == match_goal::any && !options.word_mode) {
        const dfa_answer answer =
            dfa_search(engine.matcher_memory, record, search_start, text_end, known_boundary);
        if (answer != dfa_answer::declined) {
            engine.matcher_memory.last_call = match_work{0, 0, 0, true};
            return answer == dfa_answer::match ? 1 : 0;
        }
    }
    matcher run(engine, record, line_start, text_end, known_boundary, options);
    flow f = run.search(search_start);
    if (f == flow::no_memory) {
        engine.re_error = RE_NO_ROOM;
        return RE_NO_ROOM;
    }
    if (f == flow::go_on || !run.found()) return 0;
    if (options.goal == match_goal::area) {
        *match_pos = run.start();
        *match_len = run.best();
    }
    return 1;
}

}  // namespace sjgrep
