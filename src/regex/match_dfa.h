// The lazily built automaton that tells whether a record matches a text at all, for re_match
// under match_goal::any: one table lookup per byte where the backtracker steps its states one
// by one. Its states are built as the text needs them and kept in the matcher memory.
#pragma once

#include <cstdint>

#include "regex/match_memory.h"
#include "regex/record.h"

namespace sjgrep {

enum class dfa_answer {
    no_match,  // no match starts at or after the search start
    match,     // some match does
    declined,  // not answered: the record is not for the automaton, or it gave up on this call
};

// Whether the record matches the text (up to text_end, where a 0 byte stands) from search_start on,
// with the candidate starts, steps and accept of the backtracker (match.cpp) and word_mode off. The
// text is not read before known_boundary, a place at or before search_start that starts a
// character (the line start, or one the caller knows). Declines
// a record whose states hold a zero-width position other than accept (^, $, \<, \>), a record
// that is a plain string, a record met when every slot is taken, and a call on which the
// automaton's states outgrow their memory too fast or cannot get memory; re_match then asks
// the backtracker. Never fails.
dfa_answer dfa_search_slots(match_memory& memory, compiled_expr record,
                            const std::uint8_t* search_start, const std::uint8_t* text_end,
                            const std::uint8_t* known_boundary);

inline dfa_answer dfa_search(match_memory& memory, compiled_expr record,
                             const std::uint8_t* search_start, const std::uint8_t* text_end,
                             const std::uint8_t* known_boundary) {
    // The record of the last call, when it is left to the backtracker, is declined here.
    const dfa_slot& last = memory.dfa.slots[memory.dfa.last_slot];
    if (!last.usable && last.record == record.base() && last.record_kind == record.kind())
        return dfa_answer::declined;
    return dfa_search_slots(memory, record, search_start, text_end, known_boundary);
}

}  // namespace sjgrep
