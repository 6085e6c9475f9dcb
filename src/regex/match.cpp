// The matcher: runs one compiled record over a text ended by a 0 byte and reports the leftmost
// match at or after the search start, with the longest length from that start (or the first
// length found while longest_match is 0).
//
// It scans for a candidate start by the record's first state (one table lookup per byte, skip
// lengths, or a substring search), then explores the alternatives from there by backtracking
// over an explicit stack of (state, text position) entries, taken last in, first out.
//
// Bounds: the text is read up to its 0 byte, never past it, and one byte before the line start
// for the word tests (callers keep a readable non-word byte there). The stack lives in the
// arena from arena_free to arena_end; every push is checked against arena_end and a full stack
// ends the call with -9. From one candidate start at most 1001 counted steps are made; the
// next one ends the call with -7. Nothing is allocated and the text is never copied.
#include "regex/match.h"

#include <bit>
#include <cstring>

#include "common/sjis.h"
#include "regex/tokens.h"

namespace sjgrep {
namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t db_negated = TOK_NEGATE;  // first byte of a negated class's item list
constexpr int step_limit = 1000;  // a counted step taken with the counter above this aborts

// A stack entry: the 16-bit target word, then the text position as a 32-bit offset from the
// line start (lines may be far longer than 64 KiB).
constexpr std::size_t entry_size = 6;

// A double-byte literal position has the trail byte as its kind; every other kind is below
// 0x40, so comparing only trail-byte kinds keeps a lead byte followed by a control byte from
// matching a token kind of the same value.
bool double_byte_literal_takes(std::uint8_t kind, std::uint8_t next) {
    return kind >= 0x40 && kind == next;
}

std::uint16_t pair_value(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// How exploring a candidate went on.
enum class flow {
    go_on,       // nothing decided yet
    matched,     // the candidate holds a match: report it
    step_limit,  // too many steps from one candidate start (re_error -7)
    stack_full,  // an entry did not fit below arena_end (re_error -9)
};

class matcher {
  public:
    matcher(regex_engine& engine, compiled_expr record, const std::uint8_t* line_start)
        : engine_(engine),
          record_(record),
          line_start_(line_start),
          stack_base_(engine.arena.arena_free),
          stack_top_(engine.arena.arena_free),
          stack_end_(engine.arena.arena_end) {}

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
    const std::uint8_t* first_table() const { return record_.at(record_.table_ref(0)); }
    // The characters of a literal run follow its kind byte, ended by a 0 byte.
    const std::uint8_t* run_text(std::uint16_t state) const { return record_.at(state + 1); }

    // ---- the scans for a candidate start, by record kind ---------------------------------

    flow search_table_first(const std::uint8_t* s) {
        const std::uint8_t* table = first_table();
        if (s == line_start_ && holds_line_start_position(table)) {
            flow f = line_start_candidate(table, s);
            if (f != flow::go_on || *s == 0) return f;
            ++s;
        }
        const std::uint8_t* bits = table + table_layout::bits;
        for (;;) {
            s = skip_untaken(bits, s);
            if (*s == 0) return end_of_text(table, s);
            begin_candidate(s);
            flow f = first_state_step(table, s);
            if (f == flow::go_on) f = explore();
            if (f != flow::go_on) return f;
            ++s;
        }
    }

    // The `^` targets and the first state's other positions are tried together as the
    // candidate at the line start, also on an empty text (where the end-of-text check follows
    // when they give nothing).
    flow line_start_candidate(const std::uint8_t* table, const std::uint8_t* s) {
        begin_candidate(s);
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            if (table[table_layout::kind_of(i)] == TOK_BOL && !push(record_.target(i), s)) {
                return flow::stack_full;
            }
        }
        flow f = *s != 0 ? first_state_step(table, s) : flow::go_on;
        if (f == flow::go_on) f = explore();
        if (f == flow::go_on && *s == 0) f = end_of_text(table, s);
        return f;
    }

    static bool holds_line_start_position(const std::uint8_t* table) {
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            if (table[table_layout::kind_of(i)] == TOK_BOL) return true;
        }
        return false;
    }

    // Skips the bytes that no position of the first state takes. The entry for byte 0 is the
    // end sentinel that the first-state rewrite puts there; without it the 0 byte is tested.
    static const std::uint8_t* skip_untaken(const std::uint8_t* bits, const std::uint8_t* s) {
        if (bits[0] != 0) {
            while (bits[*s] == 0)
                ++s;
        } else {
            while (*s != 0 && bits[*s] == 0)
                ++s;
        }
        return s;
    }

    // A zero-length match at the 0 byte comes only from a `$`, or a `\>` that holds there,
    // whose target is accept.
    flow end_of_text(const std::uint8_t* table, const std::uint8_t* s) {
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            std::uint8_t kind = table[table_layout::kind_of(i)];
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
        const std::uint8_t* table = first_table();
        const std::uint8_t* skip = table + table_layout::bits;
        std::uint16_t target = record_.target(0);
        for (;;) {
            // A lead byte is stepped over with its trail byte. The byte after a lead byte that
            // is no trail byte (a broken pair, or the 0 byte) is a character of its own, which
            // may start a match as it does under every other first state.
            while (std::uint8_t len = skip[*s])
                s += (len == 2 && !is_trail_byte(s[1])) ? 1 : len;
            if (*s == 0) return flow::go_on;
            const std::uint8_t* next = s + 1;    // behind the character at s
            const std::uint8_t* resume = s + 1;  // where the scan goes on after a failure
            if (is_lead_byte(*s)) {
                // A failed double-byte candidate resumes at the next character, never on its
                // trail byte, which may itself have a lead byte's value.
                if (s[1] == 0) {
                    s = next;
                    continue;
                }
                next = s + 2;
                if (is_trail_byte(s[1])) resume = next;
                if (!class_contains(record_, table, s, 0)) {
                    s = resume;
                    continue;
                }
            }
            begin_candidate(s);
            flow f = target == 0 ? accept(next) : state_step(target, next);
            if (f == flow::go_on) f = explore();
            if (f != flow::go_on) return f;
            s = resume;
        }
    }

    flow search_literal_first(const std::uint8_t* s) {
        const char* run = reinterpret_cast<const char*>(run_text(0));
        std::size_t run_len = std::strlen(run);
        std::uint16_t target = record_.target(0);
        for (;;) {
            // The text ends at its 0 byte and the run holds none, so a NUL-terminated
            // substring search is the plain byte-wise one.
            const char* hit = std::strstr(reinterpret_cast<const char*>(s), run);
            if (hit == nullptr) return flow::go_on;
            const auto* d = reinterpret_cast<const std::uint8_t*>(hit);
            begin_candidate(d);
            if (!push(target, d + run_len)) return flow::stack_full;
            flow f = explore();
            if (f != flow::go_on) return f;
            s = d + 1;
        }
    }

    // ---- one candidate --------------------------------------------------------------------

    void begin_candidate(const std::uint8_t* d) {
        start_ = d;
        steps_ = 0;
    }

    flow explore() {
        flow f = run_stack();
        if (f == flow::go_on && found_) return flow::matched;
        return f;
    }

    flow run_stack() {
        while (stack_top_ != stack_base_) {
            stack_top_ -= entry_size;
            std::uint16_t target;
            std::uint32_t offset;
            std::memcpy(&target, stack_top_, sizeof target);
            std::memcpy(&offset, stack_top_ + sizeof target, sizeof offset);
            const std::uint8_t* s = line_start_ + offset;
            flow f = target == 0 ? accept(s) : state_step(target, s);
            if (f != flow::go_on) return f;
        }
        return flow::go_on;
    }

    bool push(std::uint16_t target, const std::uint8_t* s) {
        if (static_cast<std::size_t>(stack_end_ - stack_top_) < entry_size) return false;
        auto offset = static_cast<std::uint32_t>(s - line_start_);
        std::memcpy(stack_top_, &target, sizeof target);
        std::memcpy(stack_top_ + sizeof target, &offset, sizeof offset);
        stack_top_ += entry_size;
        return true;
    }

    flow count_step() {
        if (steps_++ > step_limit) {
            engine_.re_error = RE_STEP_LIMIT;
            return flow::step_limit;
        }
        return flow::go_on;
    }

    // ---- steps ----------------------------------------------------------------------------

    // The first state at a candidate start s (a byte other than 0): each position whose bit
    // the byte's entry holds pushes where it leads.
    flow first_state_step(const std::uint8_t* table, const std::uint8_t* s) {
        unsigned set = table[table_layout::bits + *s];
        while (set != 0) {
            auto i = static_cast<unsigned>(std::countr_zero(set));
            set &= set - 1;
            const std::uint8_t* end = first_position_end(table, i, s);
            if (end != nullptr && !push(record_.target(i), end)) return flow::stack_full;
        }
        return flow::go_on;
    }

    // Where position i of the first state leads from s, or null when it does not hold. At a
    // lead byte only character positions hold; a zero-width position holds at other bytes.
    const std::uint8_t* first_position_end(const std::uint8_t* table, unsigned i,
                                           const std::uint8_t* s) const {
        std::uint8_t kind = table[table_layout::kind_of(i)];
        if (is_lead_byte(s[0])) {
            if (s[1] == 0) return nullptr;
            if (kind == TOK_CLASS) return class_contains(record_, table, s, i) ? s + 2 : nullptr;
            if (kind == TOK_ANY || double_byte_literal_takes(kind, s[1])) return s + 2;
            return nullptr;
        }
        switch (kind) {
            case TOK_EOL:  // its bits are at 0 and CR only; the scan never stops here at 0
                return s[0] == CR && s[1] == 0 ? s : nullptr;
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

    flow table_step(std::uint16_t state, const std::uint8_t* s) {
        const std::uint8_t* table = record_.at(record_.table_ref(state));
        unsigned set = table[table_layout::bits + *s];
        if (set == 0) return flow::go_on;  // the entry dies: not a counted step
        while (set != 0) {
            auto i = static_cast<unsigned>(std::countr_zero(set));
            set &= set - 1;
            const std::uint8_t* end = position_end(table, i, s);
            if (end != nullptr && !push(record_.target(state + i), end)) return flow::stack_full;
        }
        return count_step();
    }

    // Where position i of a state after the first leads from s, or null when it does not
    // hold there.
    const std::uint8_t* position_end(const std::uint8_t* table, unsigned i,
                                     const std::uint8_t* s) const {
        std::uint8_t kind = table[table_layout::kind_of(i)];
        std::uint8_t c = s[0];
        bool lead = is_lead_byte(c);
        if (lead && s[1] != 0) {
            if (kind == TOK_ANY || double_byte_literal_takes(kind, s[1])) return s + 2;
            if (kind == TOK_CLASS) return class_contains(record_, table, s, i) ? s + 2 : nullptr;
        } else if (lead && kind == TOK_CLASS) {
            return nullptr;  // a lead byte before the 0 byte is no character
        }
        switch (kind) {
            case TOK_ACCEPT:
                return s;
            case TOK_WORD_START:
            case TOK_WORD_END:
                // \< has its bits at the word characters, \> at the others: the boundary holds
                // when the byte before s is of the other sort.
                return (table[table_layout::bits + s[-1]] & (1u << i)) != 0 ? nullptr : s;
            case TOK_BOL:
                return s == line_start_ ? s : nullptr;
            case TOK_EOL:
                return c == 0 || (c == CR && s[1] == 0) ? s : nullptr;
            default:
                return lead ? nullptr : s + 1;
        }
    }

    flow run_step(std::uint16_t state, const std::uint8_t* s) {
        const std::uint8_t* run = run_text(state);
        std::size_t n = 0;
        for (; run[n] != 0; ++n) {
            if (s[n] != run[n]) return flow::go_on;  // the entry dies: not a counted step
        }
        if (!push(record_.target(state), s + n)) return flow::stack_full;
        return count_step();
    }

    // A match from the candidate start to s.
    flow accept(const std::uint8_t* s) {
        if (starts_on_trail_byte(start_)) return flow::go_on;
        if (engine_.word_mode != 0 && !is_whole_word(start_, s)) return flow::go_on;
        found_ = true;
        auto len = static_cast<std::size_t>(s - start_);
        if (len > best_) best_ = len;
        return engine_.longest_match != 0 ? flow::go_on : flow::matched;
    }

    // ---- character and word tests ---------------------------------------------------------

    // Whether p is the second byte of a double-byte character; the cheap byte-class tests
    // come first, the walk from the line start only when they allow it.
    bool starts_on_trail_byte(const std::uint8_t* p) const {
        return p > line_start_ && is_trail_byte(p[0]) && is_lead_byte(p[-1]) &&
               inside_double_byte(line_start_, p);
    }

    bool is_word(std::uint8_t b) const { return engine_.word_table[b] != 0; }

    // The byte before s is a word character that is not the trail byte of a double-byte one.
    bool word_before(const std::uint8_t* s) const {
        return s != line_start_ && is_word(s[-1]) && !starts_on_trail_byte(s - 1);
    }

    bool word_start_holds(const std::uint8_t* s) const { return !word_before(s); }
    bool word_end_holds(const std::uint8_t* s) const { return word_before(s); }

    bool is_whole_word(const std::uint8_t* d, const std::uint8_t* s) const {
        for (const std::uint8_t* p = d; p < s; ++p) {
            if (!is_word(*p)) return false;
        }
        return !word_before(d) && !is_word(*s);
    }

    regex_engine& engine_;
    compiled_expr record_;
    const std::uint8_t* line_start_;
    std::uint8_t* stack_base_;
    std::uint8_t* stack_top_;
    std::uint8_t* stack_end_;
    const std::uint8_t* start_ = nullptr;  // the candidate start d
    int steps_ = 0;                        // counted steps from the candidate start
    bool found_ = false;
    std::size_t best_ = 0;
};

}  // namespace

int re_match(regex_engine& engine, compiled_expr record, const std::uint8_t* search_start,
             const std::uint8_t* line_start, const std::uint8_t** match_pos,
             std::size_t* match_len) {
    *match_pos = nullptr;
    *match_len = 0;
    matcher run(engine, record, line_start);
    flow f = run.search(search_start);
    if (f == flow::stack_full) {
        engine.re_error = RE_NO_ROOM;
        return RE_NO_ROOM;
    }
    if (f == flow::go_on || !run.found()) return 0;
    *match_pos = run.start();
    *match_len = run.best();
    return 1;
}

bool class_contains(compiled_expr record, const std::uint8_t* state_table, const std::uint8_t* p,
                    unsigned position) {
    const std::uint8_t* item = record.at(load16(state_table + table_layout::db_items_of(position)));
    bool negated = *item == db_negated;
    if (negated) ++item;
    std::uint16_t c = pair_value(p);
    bool contained = false;
    while (*item != 0 && !contained) {
        if (item[2] == TOK_RANGE) {
            contained = pair_value(item) <= c && c <= pair_value(item + 3);
            item += 5;
        } else {
            contained = item[0] == p[0] && item[1] == p[1];
            item += 2;
        }
    }
    return contained != negated;
}

// A byte is a trail byte exactly when an odd number of lead-class bytes stands directly before
// it: the byte before that run is no lead byte (or the run starts the line), so a character
// boundary lies at the run's start, and the run's bytes pair up from there. This gives the
// same answer as walking the characters from the line start, in time bounded by the run.
bool inside_double_byte(const std::uint8_t* line_start, const std::uint8_t* p) {
    const std::uint8_t* q = p;
    while (q > line_start && is_lead_byte(q[-1]))
        --q;
    return ((p - q) & 1) != 0;
}

}  // namespace sjgrep
