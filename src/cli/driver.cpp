// Placeholder: the search driver is being written.
#include "cli/driver.h"

#include "cli/config.h"
#include "cli/options.h"
#include "regex/engine.h"

namespace sjgrep {
int run_sjgrep(int argc, char** argv) {
    static run_config config;
    regex_engine engine;
    int status = 0;
    if (!parse_options(argc, argv, config, engine, status)) return status;
    return 1;
}
}  // namespace sjgrep
