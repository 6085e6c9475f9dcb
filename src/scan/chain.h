// Evaluating the chain of search expressions on one line, as both scanners do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/match.h"
#include "scan/scan.h"

namespace sjgrep {

// Runs every expression of the chain on the line [line_start, text_end) (its line feed replaced
// by the 0 byte at text_end; a 0 byte before it is a character of the line) from
// search_start on, which starts a character (the line start, the end of an area, or the
// character after an empty one): the matcher walks the characters from there, so the searches
// of one line's areas walk it once. From left to right without precedence: an AND-joined entry is
// matched only while the result so far is positive, with word_mode cleared, and never changes the
// area; an OR-joined entry is always matched and may replace the area by a match that starts
// earlier or, at the same start, is longer. Returns the result: positive selected, 0 not, negative
// a matcher failure (which may also show only in re_error). The area is the first expression's
// match, or an OR-joined expression's that replaced it; with match_goal::any only the result is
// wanted, and the area stays empty.
int evaluate_chain(scan_context& ctx, const std::uint8_t* search_start,
                   const std::uint8_t* line_start, const std::uint8_t* text_end, match_area& area,
                   match_goal goal);

}  // namespace sjgrep
