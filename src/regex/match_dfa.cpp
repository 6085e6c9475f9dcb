// The lazily built automaton: whether a record matches a text at all, by the stepping rules
// that the backtracker (match.cpp) follows too (match_steps.h), one table lookup per byte.
//
// A state of the automaton stands for one text position: the record's items that are alive
// there, and the parity of the run of lead-class bytes just before it. An item is
//  - a table state, to be stepped at this position;
//  - a byte of a literal run, the next one to compare;
//  - a position of a table state that took a lead byte and waits for the byte after it (`.`,
//    a double-byte literal, a class; a class item keeps the lead byte, the others need not).
// Stepping a state by the byte at its position steps every item as the backtracker steps its
// states (match_steps.h), and adds the record's first state there (a candidate start) unless
// the byte is the second byte of a double-byte character: a trail-class byte after an odd run
// of lead-class bytes, which the parity tells. So a thread that reads a broken
// pair (a lead byte and a byte that is no trail byte) as one character and a candidate that
// starts on the pair's second byte live side by side in one state. Reaching accept, or a table
// state with an accept position (which holds at any byte), is a match; the text's end ends the
// search. Nothing else is zero-width in the records taken (see eligibility below), and the answer
// asked for is only whether a match exists, so a set of items per position is all there is.
//
// Each state has a row of 256 entries, one per byte, built the first time its byte is met
// there; the entry for byte 0 stays the end mark, so that the loop over the bytes stops there,
// and the state keeps the entry for a 0 byte of the text, told from the end by its place. A state
// with no items only waits for a candidate start; when the search falls into it, it jumps ahead
// with the first state's own scan (substring search, table skip, class skip).
//
// Eligible records: no position of any reachable state is ^, $, \< or \> (their truth depends
// on more than the byte at hand), every state is a table state or a literal run, and the record
// is not a plain string (whose substring search answers at once). Word mode is the caller's.
//
// Bounds: the text is read up to its end (where a 0 byte stands) and never before the known
// boundary (the line start, or a later place that the caller knows to start a character). The
// states of one record take at most byte_budget divided among the slots in use (and no more than
// the matcher's byte_limit); when a new state does not fit, all are dropped and building goes on
// from the new one. If that happens again with fewer than scanned_per_state bytes stepped per
// state since the last time, the automaton is slower than the backtracker would be: the call
// is declined and the record is left to the backtracker from then on. A failed allocation
// declines the call. A state holds at most two items per state-code offset.
#include "regex/match_dfa.h"

#include <bit>
#include <cstring>

#include "common/sjis.h"
#include "regex/match_starts.h"
#include "regex/match_steps.h"

namespace sjgrep {
namespace {

// An entry of a row: the row offset (state number x 256) of the next state, with flags in the
// low byte that a row offset leaves free.
constexpr std::uint32_t flag_mask = 0xFF;
constexpr std::uint32_t entry_unknown = 1;      // not built yet
constexpr std::uint32_t entry_match = 2;        // the step reaches accept
constexpr std::uint32_t entry_end = 3;          // the 0 byte: the text's end, or see nul_entry
constexpr std::uint32_t flag_to_empty = 4;      // with a row offset: no item is left alive
constexpr std::uint32_t no_state = 0xFFFFFFFF;  // not built: the call is declined
constexpr std::size_t row_entries = 256;

// An item is a state-code offset below 256: a table state or a run byte; or, with this bit,
// a waiting position (its offset in the low byte, a class's lead byte in the next).
constexpr std::uint32_t item_waiting = 0x10000;

// What a state-code offset is (dfa_slot::role).
enum : std::uint8_t {
    role_table = 1,      // a table state other than the first
    role_accepts = 2,    // such a state with an accept position: a match wherever it is reached
    role_run = 4,        // a literal run other than the first state
    role_run_byte = 8,   // a byte of a literal run (the first state's too)
    role_position = 16,  // a position of a table state or of a class-scan first state
};

struct state_info {
    std::uint32_t items_begin;
    std::uint32_t hash;
    std::uint16_t item_count;
    std::uint8_t parity;
    std::uint8_t unused;
    // The entry for a 0 byte of the text, which the row's entry for byte 0 (the end mark)
    // cannot hold.
    std::uint32_t nul_entry;
};

constexpr std::size_t max_items = 2 * dfa_slot::code_size;
static_assert(dfa_slot::code_size <= 256, "an item names its offset in one byte");
// A state's share of the budget: its row, its description and two index entries; its items
// are counted on their own.
constexpr std::size_t bytes_per_state =
    row_entries * sizeof(std::uint32_t) + sizeof(state_info) + 2 * sizeof(std::uint32_t);
constexpr std::size_t scanned_per_state = 10;

bool is_zero_width_test(std::uint8_t kind) {
    return kind == TOK_BOL || kind == TOK_EOL || kind == TOK_WORD_START || kind == TOK_WORD_END;
}

// Finds which offsets of the record's state code are what, over the states reachable from the
// first one, and whether the automaton can take the record.
bool study_record(dfa_slot& slot, compiled_expr record) {
    std::memset(slot.role, 0, sizeof slot.role);
    std::memset(slot.owner, 0, sizeof slot.owner);
    const std::uint8_t first_kind = record.kind();
    if (first_kind != KIND_TABLE_STATE && first_kind != KIND_CLASS_SCAN &&
        first_kind != KIND_LITERAL_RUN)
        return false;
    if (whole_literal(record) != nullptr) return false;

    constexpr std::size_t limit = dfa_slot::code_size;
    bool seen[limit] = {};
    std::uint16_t queue[limit];
    std::size_t head = 0, tail = 0;
    bool eligible = true;
    auto meet = [&](std::uint16_t target) {
        if (target == 0) return;
        if (target >= limit) {
            eligible = false;
            return;
        }
        if (!seen[target]) {
            seen[target] = true;
            queue[tail++] = target;
        }
    };
    seen[0] = true;
    queue[tail++] = 0;
    while (head < tail && eligible) {
        const std::uint16_t state = queue[head++];
        const std::uint8_t kind = record.code(state);
        if (kind == KIND_LITERAL_RUN) {
            if (state != 0) slot.role[state] |= role_run;
            std::size_t o = state + 1;
            for (; o < limit && record.code(o) != 0; ++o) {
                slot.role[o] |= role_run_byte;
                slot.owner[o] = static_cast<std::uint8_t>(state);
            }
            if (o >= limit || o == state + 1u) return false;
            meet(record.target(state));
        } else if (kind == KIND_CLASS_SCAN && state == 0) {
            slot.role[0] |= role_position;
            meet(record.target(0));
        } else if (kind == KIND_TABLE_STATE) {
            const state_table_view table = record.state_table(state);
            const unsigned used = table.positions_with_bits();
            if (state != 0) slot.role[state] |= role_table;
            for (unsigned i = 0; i < table_layout::max_positions; ++i) {
                const std::uint8_t position_kind = table.kind(i);
                if ((used & (1u << i)) == 0 && position_kind == 0) continue;
                if (state + i >= limit || is_zero_width_test(position_kind)) return false;
                if (position_kind == TOK_ACCEPT && state != 0) slot.role[state] |= role_accepts;
                slot.role[state + i] |= role_position;
                slot.owner[state + i] = static_cast<std::uint8_t>(state);
                meet(record.target(state + i));
            }
        } else {
            return false;
        }
    }
    return eligible;
}

// The parity of the run of lead-class bytes just before q, counting no further back than p,
// before which the run's parity is `parity_at_p`.
std::uint8_t parity_before(const std::uint8_t* p, std::uint8_t parity_at_p, const std::uint8_t* q) {
    std::size_t run = lead_run_before(p, q);
    if (run == static_cast<std::size_t>(q - p)) run += parity_at_p;
    return static_cast<std::uint8_t>(run & 1);
}

class automaton {
  public:
    automaton(dfa_memory& memory, dfa_slot& slot, compiled_expr record,
              const std::uint8_t* text_end, std::size_t limit)
        : memory_(memory),
          slot_(slot),
          record_(record),
          first_kind_(record.kind()),
          text_end_(text_end),
          limit_(limit) {}

    // Counts the bytes it walks back over from the search start in `boundary_steps`.
    dfa_answer search(const std::uint8_t* search_start, const std::uint8_t* known_boundary,
                      std::size_t& boundary_steps);

  private:
    state_info* states() const { return static_cast<state_info*>(slot_.states.data()); }
    std::uint32_t* items() const { return static_cast<std::uint32_t*>(slot_.items.data()); }
    std::uint32_t* rows() const { return static_cast<std::uint32_t*>(slot_.rows.data()); }
    std::uint32_t* index() const { return static_cast<std::uint32_t*>(slot_.index.data()); }
    state_table_view table_of(std::uint16_t state) const { return record_.state_table(state); }

    std::uint32_t step(std::uint32_t row, std::uint8_t c, const std::uint8_t* at);
    std::uint32_t empty_state(std::uint8_t parity, const std::uint8_t* at);
    std::uint32_t state_for(const std::uint32_t* list, std::size_t count, std::uint8_t parity,
                            const std::uint8_t* at, bool& dropped);
    bool make_room(std::size_t count, const std::uint8_t* at, bool& dropped);
    bool drop_states(const std::uint8_t* at);
    bool grow_index();
    const std::uint8_t* next_candidate(const std::uint8_t* p, std::uint8_t& parity);

    dfa_memory& memory_;
    dfa_slot& slot_;
    compiled_expr record_;
    const std::uint8_t first_kind_;
    const std::uint8_t* const text_end_;
    const std::size_t limit_;
    const std::uint8_t* scan_mark_ = nullptr;  // bytes from here on are not yet counted
};

// ---- one step ------------------------------------------------------------------------------

// The next items of one step, gathered as offset sets so that the list comes out sorted and
// without repeats.
class next_items {
  public:
    explicit next_items(const dfa_slot& slot) : slot_(slot) {}

    bool matched() const { return matched_; }
    void match() { matched_ = true; }

    // The item reached by target word t.
    void reach(std::uint16_t t) {
        if (t == 0 || (slot_.role[t] & role_accepts) != 0) {
            matched_ = true;
        } else if ((slot_.role[t] & role_run) != 0) {
            put(active_, t + 1u);
        } else {
            put(active_, t);
        }
    }
    void run_byte(unsigned offset) { put(active_, offset); }
    void wait(unsigned position, bool keeps_lead) {
        put(waiting_, position);
        if (keeps_lead) put(keeps_lead_, position);
    }

    // The sorted list; returns its length.
    std::size_t list(std::uint32_t* out, std::uint8_t lead) const {
        std::size_t n = 0;
        for (unsigned w = 0; w < 4; ++w) {
            for (std::uint64_t bits = active_[w]; bits != 0; bits &= bits - 1)
                out[n++] = w * 64 + static_cast<unsigned>(std::countr_zero(bits));
        }
        for (unsigned w = 0; w < 4; ++w) {
            for (std::uint64_t bits = waiting_[w]; bits != 0; bits &= bits - 1) {
                const unsigned o = w * 64 + static_cast<unsigned>(std::countr_zero(bits));
                const bool keeps = (keeps_lead_[w] >> (o % 64) & 1) != 0;
                out[n++] = item_waiting | (keeps ? std::uint32_t{lead} << 8 : 0) | o;
            }
        }
        return n;
    }

  private:
    static void put(std::uint64_t* set, unsigned o) { set[o / 64] |= std::uint64_t{1} << (o % 64); }

    const dfa_slot& slot_;
    std::uint64_t active_[4] = {};
    std::uint64_t waiting_[4] = {};
    std::uint64_t keeps_lead_[4] = {};
    bool matched_ = false;
};

// The positions of the table state at `state` whose bit byte c holds: at a lead byte the
// character positions wait for the byte after it and, after the first state, an accept holds;
// at another byte an accept holds (zero-width), every other position takes the byte.
void step_table(next_items& next, compiled_expr record, std::uint16_t state, std::uint8_t c,
                bool first) {
    const state_table_view table = record.state_table(state);
    const bool lead = is_lead_byte(c);
    for (unsigned set = first ? first_state_takes(record, table, c) : table.bits(c); set != 0;
         set &= set - 1) {
        const auto i = static_cast<unsigned>(std::countr_zero(set));
        const std::uint8_t kind = table.kind(i);
        if (lead) {
            if (is_character_kind(kind)) {
                next.wait(state + i, kind == TOK_CLASS);
            } else if (kind == TOK_ACCEPT && zero_width_holds_at_lead(first)) {
                next.match();
            }
        } else if (kind == TOK_ACCEPT) {
            next.match();
        } else {
            next.reach(record.target(state + i));
        }
    }
}

std::uint32_t automaton::step(std::uint32_t row, std::uint8_t c, const std::uint8_t* at) {
    const state_info& from = states()[row / row_entries];
    const std::uint32_t* list = items() + from.items_begin;
    const std::size_t count = from.item_count;
    const std::uint8_t parity = from.parity;
    next_items next(slot_);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t item = list[k];
        const auto o = static_cast<std::uint16_t>(item & 0xFF);
        if ((item & item_waiting) != 0) {
            // The double-byte character: the lead byte that a class item kept, and c.
            const std::uint16_t owner = slot_.owner[o];
            const state_table_view table = table_of(owner);
            const unsigned position = o - owner;
            const std::uint8_t pair[2] = {static_cast<std::uint8_t>(item >> 8), c};
            if (takes_double_byte(record_, table, position, table.kind(position), pair))
                next.reach(record_.target(o));
        } else if ((slot_.role[o] & role_run_byte) != 0) {
            if (record_.code(o) != c) continue;
            if (record_.code(o + 1) == 0) {
                next.reach(record_.target(slot_.owner[o]));
            } else {
                next.run_byte(o + 1u);
            }
        } else {
            step_table(next, record_, o, c, false);
        }
    }
    // A candidate starts here unless c is the second byte of a double-byte character.
    const bool lead = is_lead_byte(c);
    if (!is_second_byte(parity, c)) {
        switch (first_kind_) {
            case KIND_TABLE_STATE:
                step_table(next, record_, 0, c, true);
                break;
            case KIND_CLASS_SCAN:
                // The rewritten table holds 0 where the class takes the byte, or may take the
                // double-byte characters with this lead byte; the 0 byte's entry is the
                // sentinel, the record has its own set.
                if (c != 0 ? table_of(0).bits(c) == 0 : record_.first_state_nul() != 0) {
                    if (lead) {
                        next.wait(0, true);
                    } else {
                        next.reach(record_.target(0));
                    }
                }
                break;
            default:  // a literal run
                if (record_.code(1) == c) {
                    if (record_.code(2) == 0) {
                        next.reach(record_.target(0));
                    } else {
                        next.run_byte(2);
                    }
                }
                break;
        }
    }
    // The 0 byte's entry in the row stays the end mark; the state keeps its own. (Looked up
    // afresh: a new state may move the rows and the states.)
    auto remember = [this, row, c](std::uint32_t entry) {
        if (c != 0) {
            rows()[row + c] = entry;
        } else {
            states()[row / row_entries].nul_entry = entry;
        }
    };
    if (next.matched()) {
        remember(entry_match);
        return entry_match;
    }
    std::uint32_t found[max_items];
    const std::size_t n = next.list(found, c);
    const std::uint8_t next_parity = parity_after(parity, c);
    bool dropped = false;
    const std::uint32_t to = state_for(found, n, next_parity, at, dropped);
    if (to == no_state) return no_state;
    const std::uint32_t entry = to | (n == 0 && count != 0 ? flag_to_empty : 0);
    // After a drop the state stepped from is gone, and so is its row.
    if (!dropped) remember(entry);
    return entry;
}

// ---- the states ----------------------------------------------------------------------------

std::uint32_t hash_of(const std::uint32_t* list, std::size_t count, std::uint8_t parity) {
    std::uint32_t h = 2166136261u ^ parity;
    for (std::size_t k = 0; k < count; ++k) {
        h ^= list[k];
        h *= 16777619u;
    }
    return h ^ (h >> 15);
}

std::uint32_t automaton::empty_state(std::uint8_t parity, const std::uint8_t* at) {
    if (slot_.empty_state[parity] != 0) return slot_.empty_state[parity] - 1;
    bool dropped = false;
    return state_for(nullptr, 0, parity, at, dropped);
}

std::uint32_t automaton::state_for(const std::uint32_t* list, std::size_t count,
                                   std::uint8_t parity, const std::uint8_t* at, bool& dropped) {
    const std::uint32_t h = hash_of(list, count, parity);
    if (slot_.index_size != 0) {
        const std::uint32_t mask = slot_.index_size - 1;
        for (std::uint32_t k = h & mask;; k = (k + 1) & mask) {
            const std::uint32_t number = index()[k];
            if (number == 0) break;
            const state_info& s = states()[number - 1];
            if (s.hash == h && s.parity == parity && s.item_count == count &&
                (count == 0 ||
                 std::memcmp(items() + s.items_begin, list, count * sizeof(std::uint32_t)) == 0))
                return (number - 1) * row_entries;
        }
    }
    if (!make_room(count, at, dropped)) return no_state;
    const std::uint32_t number = slot_.state_count;
    state_info& s = states()[number];
    s.items_begin = slot_.item_count;
    s.hash = h;
    s.item_count = static_cast<std::uint16_t>(count);
    s.parity = parity;
    s.unused = 0;
    s.nul_entry = entry_unknown;
    if (count != 0) std::memcpy(items() + slot_.item_count, list, count * sizeof(std::uint32_t));
    slot_.item_count += static_cast<std::uint32_t>(count);
    std::uint32_t* row = rows() + std::size_t{number} * row_entries;
    row[0] = entry_end;
    for (std::size_t b = 1; b < row_entries; ++b)
        row[b] = entry_unknown;
    ++slot_.state_count;
    const std::uint32_t mask = slot_.index_size - 1;
    std::uint32_t k = h & mask;
    while (index()[k] != 0)
        k = (k + 1) & mask;
    index()[k] = number + 1;
    const std::uint32_t entry = number * static_cast<std::uint32_t>(row_entries);
    if (count == 0) slot_.empty_state[parity] = entry + 1;
    return entry;
}

// Room for one more state of `count` items, dropping every state when they would pass the
// slot's share of the budget.
bool automaton::make_room(std::size_t count, const std::uint8_t* at, bool& dropped) {
    auto footprint = [&](std::size_t states, std::size_t item_count) {
        return states * bytes_per_state + item_count * sizeof(std::uint32_t);
    };
    if (footprint(slot_.state_count + 1, slot_.item_count + count) > limit_) {
        if (slot_.state_count == 0 || !drop_states(at)) return false;
        dropped = true;
        if (footprint(1, count) > limit_) return false;
    }
    const std::size_t states = slot_.state_count + 1;
    if (!slot_.rows.reserve(states * row_entries * sizeof(std::uint32_t), limit_, false) ||
        !slot_.states.reserve(states * sizeof(state_info), limit_, false) ||
        !slot_.items.reserve((slot_.item_count + count) * sizeof(std::uint32_t), limit_, false))
        return false;
    if (2 * states > slot_.index_size && !grow_index()) return false;
    return true;
}

// Drops every state, unless they were built too fast for the bytes they served: then the
// record is left to the backtracker.
bool automaton::drop_states(const std::uint8_t* at) {
    slot_.scanned_since_flush += static_cast<std::size_t>(at - scan_mark_);
    scan_mark_ = at;
    ++memory_.flushes;
    // The first fill builds every state anew, however fast; only a refill is judged.
    const bool too_fast =
        slot_.dropped && slot_.scanned_since_flush < scanned_per_state * slot_.state_count;
    slot_.dropped = true;
    slot_.scanned_since_flush = 0;
    slot_.state_count = 0;
    slot_.item_count = 0;
    slot_.empty_state[0] = slot_.empty_state[1] = 0;
    if (slot_.index_size != 0) std::memset(index(), 0, slot_.index_size * sizeof(std::uint32_t));
    if (too_fast) {
        slot_.usable = false;
        --memory_.usable_slots;
        return false;
    }
    return true;
}

// Doubles the index (at least 64 entries) and enters every state again.
bool automaton::grow_index() {
    const std::uint32_t size = slot_.index_size == 0 ? 64 : slot_.index_size * 2;
    if (!slot_.index.reserve(std::size_t{size} * sizeof(std::uint32_t), limit_, false))
        return false;
    slot_.index_size = size;
    std::memset(index(), 0, std::size_t{size} * sizeof(std::uint32_t));
    const std::uint32_t mask = size - 1;
    for (std::uint32_t number = 0; number < slot_.state_count; ++number) {
        std::uint32_t k = states()[number].hash & mask;
        while (index()[k] != 0)
            k = (k + 1) & mask;
        index()[k] = number + 1;
    }
    return true;
}

// ---- the search ----------------------------------------------------------------------------

// From p, where no item is alive and the parity before p is `parity`: the first place at or
// after p where a candidate may start, by the first state's own scan, with the parity before
// it; null when the text ends first.
const std::uint8_t* automaton::next_candidate(const std::uint8_t* p, std::uint8_t& parity) {
    const std::uint8_t* q = p;
    switch (first_kind_) {
        case KIND_LITERAL_RUN:
            q = find_run(record_.literal_run(0), p, text_end_);
            if (q == nullptr) return nullptr;
            break;
        case KIND_TABLE_STATE:
            q = skip_untaken(table_of(0).entries(), q);
            while (*q == 0 && q != text_end_ && record_.first_state_nul() == 0)
                q = skip_untaken(table_of(0).entries(), q + 1);
            if (q == text_end_) return nullptr;
            break;
        default: {  // a class scan: it walks characters, so it starts on a boundary
            if (is_second_byte(parity, *q)) ++q;
            q = skip_class_scan(table_of(0).entries(), q);
            while (*q == 0 && q != text_end_ && record_.first_state_nul() == 0)
                q = skip_class_scan(table_of(0).entries(), q + 1);
            if (q == text_end_) return nullptr;
            // On a boundary the parity does not change what a step does: a lead byte there
            // follows an even run, and any other byte ends the run.
            parity = 0;
            return q;
        }
    }
    parity = parity_before(p, parity, q);
    return q;
}

dfa_answer automaton::search(const std::uint8_t* search_start, const std::uint8_t* known_boundary,
                             std::size_t& boundary_steps) {
    const std::uint8_t* p = search_start;
    // The parity before the known boundary counts as 0: where it is 1, the byte there is no
    // trail byte (it would be a second byte), which a step treats alike under either parity.
    const std::size_t run = lead_run_before(known_boundary, p);
    boundary_steps += run;
    std::uint8_t parity = static_cast<std::uint8_t>(run & 1);
    if (first_kind_ == KIND_CLASS_SCAN) {
        // The class scan walks characters from the search start: begun on a second byte, it
        // pairs bytes wrongly and starts no candidate until it lands on a boundary.
        while (is_second_byte(parity, *p)) {
            const bool pair = is_lead_byte(p[0]) && is_trail_byte(p[1]);
            parity = parity_after(parity, *p);
            ++p;
            if (pair) {
                parity = parity_after(parity, *p);
                ++p;
            }
        }
    }
    scan_mark_ = p;
    dfa_answer answer = dfa_answer::declined;
    std::uint32_t d = 0;
    p = next_candidate(p, parity);
    if (p == nullptr) {
        answer = dfa_answer::no_match;
    } else if ((d = empty_state(parity, p)) != no_state) {
        const std::uint32_t* rows_now = rows();
        for (;;) {
            // Four bytes a round while the entries are plain row offsets.
            std::uint32_t x = rows_now[d + p[0]];
            if ((x & flag_mask) == 0) {
                std::uint32_t y = rows_now[x + p[1]];
                if ((y & flag_mask) != 0) {
                    d = x;
                    p += 1;
                    x = y;
                } else {
                    x = rows_now[y + p[2]];
                    if ((x & flag_mask) != 0) {
                        d = y;
                        p += 2;
                    } else {
                        y = rows_now[x + p[3]];
                        if ((y & flag_mask) != 0) {
                            d = x;
                            p += 3;
                            x = y;
                        } else {
                            d = y;
                            p += 4;
                            continue;
                        }
                    }
                }
            }
            // The end mark before the text's end: a 0 byte of the text.
            if (x == entry_end && p != text_end_) x = states()[d / row_entries].nul_entry;
            if (x == entry_unknown) {
                x = step(d, *p, p);
                if (x == no_state) break;
                rows_now = rows();
            }
            if ((x & flag_mask) == 0) {
                d = x;
                ++p;
                continue;
            }
            if (x == entry_match) {
                answer = dfa_answer::match;
                break;
            }
            if (x == entry_end) {
                answer = dfa_answer::no_match;
                break;
            }
            // Into the state without items: on to the next candidate start.
            ++p;
            parity = states()[(x & ~flag_mask) / row_entries].parity;
            p = next_candidate(p, parity);
            if (p == nullptr) {
                answer = dfa_answer::no_match;
                break;
            }
            d = empty_state(parity, p);
            if (d == no_state) break;
            rows_now = rows();
        }
    }
    if (p != nullptr) slot_.scanned_since_flush += static_cast<std::size_t>(p - scan_mark_);
    return answer;
}

bool holds(const dfa_slot& slot, compiled_expr record) {
    return slot.record == record.base() && slot.record_kind == record.kind();
}

// The slot of a record: the one it had, else a free one, studied now; null when all are taken.
dfa_slot* slot_of(dfa_memory& memory, compiled_expr record) {
    if (holds(memory.slots[memory.last_slot], record)) return &memory.slots[memory.last_slot];
    int free_slot = -1;
    for (int k = 0; k < dfa_memory::slot_count; ++k) {
        if (holds(memory.slots[k], record)) {
            memory.last_slot = k;
            return &memory.slots[k];
        }
        if (memory.slots[k].record == nullptr && free_slot < 0) free_slot = k;
    }
    if (free_slot < 0) return nullptr;
    memory.last_slot = free_slot;
    dfa_slot& slot = memory.slots[free_slot];
    slot.record = record.base();
    slot.record_kind = record.kind();
    slot.usable = study_record(slot, record);
    if (slot.usable) ++memory.usable_slots;
    slot.state_count = 0;
    slot.item_count = 0;
    slot.empty_state[0] = slot.empty_state[1] = 0;
    slot.scanned_since_flush = 0;
    slot.dropped = false;
    if (slot.index_size != 0)
        std::memset(slot.index.data(), 0, slot.index_size * sizeof(std::uint32_t));
    return &slot;
}

}  // namespace

dfa_answer dfa_search_slots(match_memory& memory, compiled_expr record,
                            const std::uint8_t* search_start, const std::uint8_t* text_end,
                            const std::uint8_t* known_boundary) {
    dfa_slot* slot = slot_of(memory.dfa, record);
    if (slot == nullptr || !slot->usable) return dfa_answer::declined;
    std::size_t limit = memory.dfa.byte_budget / static_cast<std::size_t>(memory.dfa.usable_slots);
    if (limit > memory.byte_limit) limit = memory.byte_limit;
    automaton run(memory.dfa, *slot, record, text_end, limit);
    const dfa_answer answer = run.search(search_start, known_boundary, memory.boundary_steps);
    if (answer == dfa_answer::declined) ++memory.dfa.give_ups;
    return answer;
}

}  // namespace sjgrep
