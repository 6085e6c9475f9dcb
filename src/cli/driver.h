// The whole run after the command line has been read: derived modes, compiling, scanning.
#pragma once

namespace sjgrep {

// Runs the program on an argument vector and returns the exit status: 0 when a line was
// selected, 1 when none was, 2 when an error text was written (2 wins over 0).
int run_sjgrep(int argc, char** argv);

}  // namespace sjgrep
