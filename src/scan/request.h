// What a search asks of the scanners: the chain of compiled expressions with what is known of
// their literals, the switches that shape what they report, and the plan of the multi-literal
// search of an OR-joined chain. The driver builds one for a run (build_scan_request and
// plan_search, in the command-line layer) and the scanners only read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text_encodings.h"
#include "regex/match.h"
#include "regex/record.h"
#include "scan/block_reader.h"
#include "scan/chain_needles.h"
#include "scan/text_reader.h"

namespace sjgrep {

// One expression of the chain: entry 0 first, each later one AND- or OR-joined to what stands
// before it. It holds its record, so it is moved, never copied.
struct chain_entry {
    chain_entry() = default;
    chain_entry(chain_entry&&) = default;
    chain_entry& operator=(chain_entry&&) = default;

    std::vector<std::uint8_t> record;  // the compiled record's bytes
    compiled_expr compiled;            // over `record`
    bool and_joined = false;           // meaningless for entry 0
    // The string the expression matches, and nothing else, when every character of it stands
    // for itself (under -i in any case of its letters); none when it is no plain string.
    std::optional<std::string> plain;
    // Its required literals, for the prefilter: a line that holds none of them has no match.
    // Empty when none is known.
    std::vector<std::string> literals;
};

// Which match areas a selected line is reported with.
enum class area_need {
    none,   // only whether the line is selected (the matcher stops at its first match)
    first,  // the first match area
    every,  // every match area, from left to right (-g, colour)
};

struct scan_request {
    static constexpr int max_literals = 7;

    std::vector<chain_entry> chain;  // at least one entry
    bool all_and_joined = false;     // every entry after the first is AND-joined
    // Whole-word mode and longest match for the first and the OR-joined entries; the scanners
    // set each call's goal, and AND-joined entries are matched without whole-word mode.
    match_options matching;

    // What the scanners find and report; the output form is the sink's.
    bool invert = false;  // the lines that do not match are selected
    area_need areas = area_need::none;
    bool report_passed = false;  // lines not selected are reported too
    // The lines around a selection that are reported too (context lines): the scanner reports
    // the lines not selected up to context_before lines before each selection and
    // context_after lines after it, and, so that a sink can join the lines of the parts of a
    // file, the first context_after and the last context_before lines of each block. A line
    // may be reported more than once; the sink keeps what it needs.
    std::uint32_t context_before = 0;
    std::uint32_t context_after = 0;
    bool number_lines = false;          // selections carry their line numbers
    bool areas_alone = false;           // a selected line's areas are all the sink writes of it
    bool first_selection_only = false;  // only an input's first selection is reported; the
                                        // rest are counted
    // The most lines selected in an input: after them the input ends, once the context lines
    // after the last are reported.
    std::uint64_t max_selected = UINT64_MAX;

    // Off: no line is passed over unseen, every line reaches the matcher (the straightforward
    // scan that the prefilter must agree with).
    bool prefilter = true;
    // The needles of a chain of OR-joined expressions (plan_chain_needles), by which a line is
    // searched for all of them at once; null for other chains.
    std::shared_ptr<const chain_needles> needles;
    // Which inputs are searched in the system's mapping of them rather than read (tests map
    // small inputs in small blocks, to compare that path with reading).
    input_mapping mapping;
    // The encoding of the inputs, or detect for each input's own; the text the scanners see is
    // CP932 whatever it is (text_reader.h).
    encoding_choice encoding = encoding_choice::sjis;
    source_needles in_source;  // plan_source_needles
};

// The needles of a request's chain in the source encodings, once the rest of it is planned:
// none unless only selected lines are reported, unnumbered, and the chain's literals are
// bytes to be found as they are (`exact`: no -i, no -z), each character of them the only one
// that converts to it.
void plan_source_needles(scan_request& request, bool exact);

}  // namespace sjgrep
