// The two scanners: each searches one open input and writes what the run asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/config.h"
#include "regex/engine.h"
#include "scan/literal_search.h"

namespace sjgrep {

// What one scanned input gave the run's exit status.
struct scan_outcome {
    bool selected = false;  // some line was selected
    bool failed = false;    // an error text was written
};

// Everything a scanner reads or keeps between inputs.
struct scan_context {
    const run_config& config;
    search_state& search;
    regex_engine& engine;
    literal_search& finder;
};

// Line by line: every output form (lines, tags, areas, substitution, counts, headers).
scan_outcome scan_lines(scan_context& ctx, int handle);

// Block at a time through the literal prefilter: plain lines, headers, -l and -c.
scan_outcome scan_blocks(scan_context& ctx, int handle);

// Writes the decimal digits of value (no terminator) and returns how many; 0 writes nothing.
std::size_t format_decimal(char* dst, std::uint64_t value);

}  // namespace sjgrep
