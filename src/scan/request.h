// What a search asks of the scanners: the chain of compiled expressions, the switches that shape
// what they report, and the literals of the prefilter. The driver builds one for a run
// (build_scan_request, in the command-line layer; the literals through take_required_literals)
// and the scanners only read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/match.h"
#include "regex/record.h"
#include "scan/block_reader.h"
#include "scan/required_literals.h"

namespace sjgrep {

// One expression of the chain: entry 0 first, each later one AND- or OR-joined to what stands
// before it.
struct chain_entry {
    compiled_expr compiled;
    bool and_joined = false;  // meaningless for entry 0
};

struct scan_request {
    static constexpr int max_chain = 100;

    chain_entry chain[max_chain];
    int chain_length = 0;
    bool and_mode = false;  // every entry after the first is AND-joined
    // Whole-word mode and longest match for the first and the OR-joined entries; the scanners
    // set each call's goal, and AND-joined entries are matched without whole-word mode.
    match_options matching;

    // What is reported for a selected line, in the order the scanners test them.
    bool show_name = false;   // a header before an input's first selection (list mode stops there)
    bool tag_format = false;  // a tag with the line number before each selection
    bool count_only = false;  // only the counts at the end of an input
    bool invert = false;      // the lines that do not match are selected
    bool list_only = false;   // the input ends at its header
    bool area_only = false;   // only the matching area
    bool substitute = false;  // the line with its match replaced
    bool global = false;      // every match of a line (areas, substitution, -c -g -m)
    bool auto_print = true;   // in substitution mode, unchanged lines are written too
    // A selected line is reported with every match area in it (for colour); line mode only.
    bool mark_areas = false;

    // The first expression's required literals, for the prefilter.
    required_literals literals;
    // Off: no line is passed over unseen, every line reaches the matcher (the straightforward
    // scan that the prefilter must agree with).
    bool prefilter = true;
    // Which inputs are searched in the system's mapping of them rather than read (tests map
    // small inputs in small blocks, to compare that path with reading).
    input_mapping mapping;
};

}  // namespace sjgrep
