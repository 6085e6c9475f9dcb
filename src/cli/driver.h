// The whole run after the command line has been read: derived modes, compiling, scanning.
#pragma once

#include "cli/config.h"
#include "regex/engine.h"
#include "scan/literal_search.h"

namespace sjgrep {

// Compiles every expression of the table in order, through the equivalence table, with the
// first-state rewrite on each record, and takes the first expression's required literals into
// search.literal_list (under -i from a second compile of its unrewritten text, and none when
// one of them holds a full-width letter). Sets finder.fold_case under -i. Expects the word table
// built. Returns false on a compile failure, with re_error set, and when the table is empty.
bool compile_expressions(run_config& config, regex_engine& engine, search_state& search,
                         literal_search& finder);

// Runs the program on an argument vector and returns the exit status: 0 when a line was
// selected, 1 when none was, 2 when an error text was written (2 wins over 0).
int run_sjgrep(int argc, char** argv);

}  // namespace sjgrep
