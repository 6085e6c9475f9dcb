// The whole run after the command line has been read: derived modes, compiling, scanning.
#pragma once

#include <cstddef>
#include <vector>

#include "cli/config.h"
#include "cli/file_search.h"
#include "cli/printer.h"
#include "regex/engine.h"
#include "scan/literal_search.h"
#include "scan/request.h"

namespace sjgrep {

// Builds the scanners' request from the run configuration: compiles every expression of the
// table in order, through the equivalence table, with the first-state rewrite on each record,
// takes each one's plain string and required literals into its chain entry (take_required_literals:
// under -i from a second compile of its unrewritten text, and none when one of them holds a
// full-width letter)
// and copies the switches the scanners read. Sets finder.fold_case under -i. Expects the word
// table built and the derived modes settled. Returns false on a compile failure, with
// re_error set, and when the table is empty.
bool build_scan_request(run_config& config, regex_engine& engine, literal_search& finder,
                        scan_request& request);

// How the printer shows the selections of a run with this configuration (once its derived
// modes are settled).
print_format print_format_of(const run_config& config);

// What a run does: how its selections look and which scanner finds them.
struct search_plan {
    print_format format;
    bool line_scanner = true;  // else the block scanner
};

// Settles the plan of a run whose chain build_scan_request has compiled: the output form and
// its format, what the scanners find and report for it (set in `request`), and the scanner
// that can do that fastest: the block scanner where it can serve the request and a prefilter
// passes lines over, else the line scanner; and the needles of an OR-joined chain.
search_plan plan_search(const run_config& config, const regex_engine& engine,
                        scan_request& request);

// What the start-up code knows of the arguments beyond their bytes, where it made them from text
// typed in Unicode (Windows): for each argument, indexed as argv, the offsets of the bytes below
// 0x80 that a character beyond ASCII became (a yen sign pasted, U+00A5, is 0x5C in CP932). An
// expression has each such byte escaped where the syntax gives it a meaning, so that it finds
// the character typed. Empty where the arguments are the system's bytes.
struct typed_arguments {
    std::vector<std::vector<std::size_t>> ascii_from_beyond;
};

// Runs the program on an argument vector and returns the exit status: 0 when a line was
// selected, 1 when none was, 2 when an error text was written (2 wins over 0).
int run_sjgrep(int argc, char** argv, const typed_arguments& typed = {});

// What tests may change in a run: the size from which a single file is searched in parts on
// several threads, and the size of the parts.
struct run_tuning {
    std::uint64_t part_threshold = default_part_threshold;
    std::uint64_t part_size = default_part_size;
};

// The run with its output and messages sent to `channel`.
int run_sjgrep(int argc, char** argv, output_channel& channel, const run_tuning& tuning,
               const typed_arguments& typed = {});

}  // namespace sjgrep
