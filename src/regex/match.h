// Running a compiled expression over a text: the leftmost match at or after a search start,
// and the longest one from there (or the first found, when longest_match is 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/engine.h"
#include "regex/layout.h"

namespace sjgrep {

// What a caller needs of a match: its area (its start and the longest length from there, or the
// first length found while longest_match is 0), or only whether there is one. Under any the
// start and length are not reported, which lets the matcher stop at the first match and,
// outside word_mode, answer by the lazily built automaton (match_dfa.h) without finding where
// a match starts.
enum class match_goal { area, any };

// The text ends at a 0 byte; line_start <= search_start, and the byte before line_start is
// readable and is not a word character. Returns 1 when there is a match, with its start and
// length under match_goal::area (under any both are null and 0); 0 when there is none (both
// null and 0); -9 with re_error -9 when the matcher's memory cannot grow. re_error is never
// cleared here.
int re_match(regex_engine& engine, compiled_expr record, const std::uint8_t* search_start,
             const std::uint8_t* line_start, const std::uint8_t** match_pos,
             std::size_t* match_len, match_goal goal = match_goal::area);

// Whether the double-byte character at p belongs to the class of position `position` of the
// state whose table is `state_table`, by the class's double-byte item list in the record.
bool class_contains(compiled_expr record, const std::uint8_t* state_table, const std::uint8_t* p,
                    unsigned position);

// Whether p is the second byte of a double-byte character, counting from line_start.
bool inside_double_byte(const std::uint8_t* line_start, const std::uint8_t* p);

}  // namespace sjgrep
