// Running a compiled expression over a text: the leftmost match at or after a search start,
// and the longest one from there (or the first found, when longest_match is off).
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/engine.h"
#include "regex/record.h"

namespace sjgrep {

// What a caller needs of a match: its area (its start and the longest length from there, or the
// first length found while longest_match is off), or only whether there is one. Under any the
// start and length are not reported, which lets the matcher stop at the first match and,
// outside word_mode, answer by the lazily built automaton (match_dfa.h) without finding where
// a match starts.
enum class match_goal : std::uint8_t { area, any };

// What one call of re_match is asked for; the engine holds what is the same for a run.
struct match_options {
    // Whole-word mode: a match must be one whole word (it starts and ends at a word boundary
    // and holds only word characters), whether or not the record was compiled for it.
    bool word_mode = false;
    // Keep looking for the longest match at the leftmost start; off, the first length found.
    bool longest_match = true;
    match_goal goal = match_goal::area;
    // A place of the line known to start a character (not the second byte of a double-byte
    // one), between the line start and the search start; null stands for the line start. The
    // matcher tells the characters from the search start on by walking from there, never from
    // further back, so a caller that searches one line again and again from the end of the
    // last match (which is such a place) pays for each stretch of the line once, however long
    // its runs of lead-class bytes.
    const std::uint8_t* known_boundary = nullptr;
};

// The text runs from line_start to text_end, where a 0 byte must stand (a 0 byte before it is a
// character of the text); line_start <= search_start <= text_end (known_boundary, when set,
// lies between the first two), and the byte before line_start is readable and is not a word
// character.
// Returns 1 when there is a match, with its start and length under match_goal::area (under any
// both are null and 0); 0 when there is none (both null and 0); -9 with re_error -9 when the
// matcher's memory cannot grow. re_error is never cleared here.
int re_match(regex_engine& engine, compiled_expr record, const std::uint8_t* search_start,
             const std::uint8_t* line_start, const std::uint8_t* text_end,
             const std::uint8_t** match_pos, std::size_t* match_len, match_options options = {});

}  // namespace sjgrep
