// Reading the command line into the run configuration; the usage, help and option-error texts.
#pragma once

#include "cli/config.h"
#include "cli/printer.h"

namespace sjgrep {

// Reads the whole argument vector (index 0 is the program path). Returns whether the run goes
// on; when it does not, the help or an error text has been written through `out` and
// `exit_status` holds the status to end with.
bool parse_options(int argc, char** argv, run_config& config, printer& out, int& exit_status);

// Loads one pattern file, whole, into config.pattern_texts; each of its lines becomes an
// expression. Returns 1 if the file was read, 0 if it cannot be opened or gives no text.
int load_pattern_file(run_config& config, const char* path);

// The part of `path` after its last '\' or '/', up to its first '.', A-Z lower-cased. On
// Windows the path is walked as CP932 characters (a second byte 0x5C is no separator).
void set_program_name(run_config& config, const char* path);

// The usage text on standard error.
void print_usage(run_config& config, const char* argv0, printer& out);

}  // namespace sjgrep
