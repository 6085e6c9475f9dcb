// The search for places where one of a set of byte strings may start, many starts compared at
// once: a start is a candidate when its byte at each of the strings' first few places is one
// of the values that some string holds there. It serves the prefilter's exact sets (the
// spellings of a word's first characters under -z, say), which share few values at each
// place; the caller compares the strings at each candidate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sjgrep {

struct start_set {
    static constexpr int max_places = 3;
    static constexpr int max_values = 8;
    // The places are chosen among the strings' first max_reach bytes.
    static constexpr int max_reach = 4;
    int places = 0;               // 2 or 3
    int reach = 0;                // the bytes of a start that the places cover, from its first
    int offset[max_places] = {};  // each place's byte, counted from the start
    int value_count[max_places] = {};
    std::uint8_t values[max_places][max_values] = {};
    // The same values as tables for the low and the high half of a byte: bit v of entry n is
    // set when value v of the place has the half n. A byte is one of a place's values exactly
    // when the entries of its two halves share a bit, so two table look-ups test them all.
    std::uint8_t low_half[max_places][16] = {};
    std::uint8_t high_half[max_places][16] = {};
};

// The places, among the first bytes that every string has (at most max_reach), whose values
// Shift-JIS text holds least often, and their values. False when a string is shorter than two
// bytes or fewer than two places hold at most max_values values: the set is then too loose to
// search this way.
bool make_start_set(const char* const* strings, int count, start_set& set);

// The first candidate among the starts [text, text + starts), or null. A start's bytes are read
// from it to set.reach - 1 bytes behind it, and nothing outside that.
const std::uint8_t* find_start_candidate(const start_set& set, const std::uint8_t* text,
                                         std::size_t starts);

}  // namespace sjgrep
