// Placeholder: the option loop is being written.
#include "cli/options.h"

namespace sjgrep {
bool parse_options(int, char**, run_config&, regex_engine&, int& exit_status) {
    exit_status = 2;
    return false;
}
int load_pattern_file(run_config&, const char*) { return 0; }
void set_program_name(run_config&, const char*) {}
void print_usage(run_config&, const char*) {}
}  // namespace sjgrep
