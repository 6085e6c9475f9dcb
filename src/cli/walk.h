// The jobs of a search in the order of the output: the files named on the command line and,
// under --recursive, what the walk of each directory named meets (its files, and messages about
// paths it could not look at or enter).
#pragma once

#include <functional>
#include <string>

#include "cli/config.h"

namespace sjgrep {

// One step of the search, in the order of the output.
struct search_job {
    enum class kind {
        named_file,    // a file named on the command line
        walked_file,   // a regular file met in a walk
        walk_message,  // "sjgrep: path: reason" about a path met in a walk
    };
    kind what = kind::named_file;
    std::string path;
    std::string reason;     // walk_message
    bool is_error = false;  // walk_message: it makes the exit status 2
};

// Where the jobs go, in their order; false from it ends the search.
using job_handler = std::function<bool(search_job&&)>;

// Every job of the files named, in order: a file named is a job of its own; under --recursive a
// directory named is walked. Stops when `handle_job` returns false.
void make_jobs(const run_config& config, const job_handler& handle_job);

}  // namespace sjgrep
