// Which lines a scanner may pass over without calling the matcher: those that hold none of the
// needles. Such a line gives the chain's result 0 with no matcher failure, so it is not
// selected, or, under inversion, selected with an empty match area.
#pragma once

#include "regex/match_starts.h"
#include "scan/candidates.h"
#include "scan/scan.h"

namespace sjgrep {

// The needles point into the plan's own storage, so a plan stays where it was made.
struct line_prefilter {
    line_prefilter() = default;
    line_prefilter(const line_prefilter&) = delete;
    line_prefilter& operator=(const line_prefilter&) = delete;

    const char* needles[match_prefixes::max_count] = {};
    int count = 0;       // 0: no prefilter, every line is examined
    bool exact = false;  // the needles are match prefixes, compared byte for byte
    // The one needle when it is the whole of the one expression, a plain string matched without
    // whole-word mode: a candidate of it can settle its line alone (candidate_settles).
    const char* whole = nullptr;
    std::size_t whole_length = 0;
    match_starts starts;      // storage for needles read from the first expression's first state
    match_prefixes prefixes;  // storage for needles read from its first few characters
};

// The needles, in this order of preference:
// - every expression AND-joined: the required literals of the first expression, which rule
//   out a match; under inversion only when the first expression is a plain string, which also
//   rules out a failure; otherwise the start strings of its first state;
// - every expression OR-joined and each a plain string: the strings themselves.
// Fills a fresh plan.
void plan_prefilter(const scan_context& ctx, line_prefilter& plan);

// Whether the candidate at `candidate` on the line [line_start, line_feed) shows that the
// expression matches there, so that the matcher need not run: the plan has a whole needle, the
// line holds it there exactly (under -i the search lets other cases through), no 0 byte cuts the
// matcher's text before its end, and it does not start on the second byte of a double-byte
// character. That is where the matcher's search of a plain string stops with a match.
bool whole_needle_settles(const line_prefilter& plan, const std::uint8_t* line_start,
                          const std::uint8_t* candidate, const std::uint8_t* line_feed);
// Asked of every candidate line: the plans without a whole needle answer here, without a call.
inline bool candidate_settles(const line_prefilter& plan, const std::uint8_t* line_start,
                              const std::uint8_t* candidate, const std::uint8_t* line_feed) {
    return plan.whole != nullptr && candidate != nullptr &&
           whole_needle_settles(plan, line_start, candidate, line_feed);
}

// The candidate table that searches a block for the plan's needles.
candidate_table prefilter_candidates(const literal_search& finder, const line_prefilter& plan);

}  // namespace sjgrep
