// Which lines a scanner may pass over without calling the matcher: those that hold none of the
// needles. Such a line gives the chain's result 0 with no matcher failure, so it is not
// selected, or, under inversion, selected with an empty match area.
#pragma once

#include <memory>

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
    // Where the needles are those of an OR-joined chain, too many to search one by one: the
    // set that searches them at once (count is then 1 and needles unused).
    const literal_set* set = nullptr;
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
//   rules out a failure; otherwise the prefixes or the start strings of its first state;
// - every expression OR-joined: the chain's needles (request.needles), when every expression
//   has some; up to seven searched one by one, more by their literal set.
// Fills a fresh plan.
void plan_prefilter(const scan_context& ctx, line_prefilter& plan);

// The needles of a chain of two or more expressions, every one OR-joined, or null for any other
// chain (or when the request's prefilter is off). For each expression, in this order of
// preference (the rules of the first expression above, for each):
// - a plain string: itself, a whole needle (a required one under whole-word mode, where the
//   matcher decides the word's bounds); under fold_case each of the forms its full-width
//   letters take in either case, as long as they are few;
// - the strings it matches, whole needles, when they are few and short (find_whole_matches);
// - its required literals, but under inversion;
// - the prefixes or the start strings of its first state;
// - none: it is matched on every line.
// An expression whose plain string holds a line feed matches no line and has no needle.
std::shared_ptr<const chain_needles> plan_chain_needles(const scan_request& request,
                                                        bool fold_case);

// Whether the candidate at `candidate` on the line [line_start, line_feed) shows that the
// expression matches there, so that the matcher need not run: the plan has a whole needle, the
// line holds it there exactly (under -i the search lets other cases through), and it does not
// start on the second byte of a double-byte character. That is where the matcher's search of a
// plain string stops with a match.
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
