// Runs one search through every path the scanners can take, as the program would take them,
// and compares what each path found with the expected findings: the line scanner, and the
// block scanner where it can serve the request; with the plan's prefilter and with every line
// sent to the matcher; the input read, or searched in its mapping in blocks of a few bytes (so
// that most lines cross a block's end) and of a megabyte; whole on one thread, and cut into
// parts of a few bytes searched on several threads. Each path has a label; the environment
// variable SJGREP_PATH_FILTER, when set, runs only the paths whose label holds it.
//
// The findings are recorded, not printed, one line each:
//   S<n>:<line> [<offset>,<length>]...  a selected line (<n> when lines are numbered), each
//                                        match area as its offset in the line and its length,
//                                        an empty area as []; where the areas are all that is
//                                        written of a line (-m), S<n>:[<area>]... instead
//   P<n>:<line>                          a line passed on unselected
//   F<why>                               a failure (matcher, null_string, read_error, ...)
//   E<selected>                          the end of the input, with its selected lines
// Lines are shown without their line feed, CR as \r. Lines selected or passed together are
// recorded one by one, so every path records alike.
#pragma once

#include <string>

#include "scanner_harness.h"

namespace sjgrep::test {

void expect_every_path(const scanner_setup& setup, const std::string& input,
                       const std::string& findings, const std::string& what);

// The findings of one path: the first path, for tests that look at them in parts.
std::string findings_of(const scanner_setup& setup, const std::string& input);

}  // namespace sjgrep::test
