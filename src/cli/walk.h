// The jobs of a search in the order of the output: the files named on the command line and,
// under --recursive, what the walk of each directory named meets (its files, and messages about
// paths it could not look at or enter).
//
// The walk goes by directory handles (io.h), so that it goes as deep as the tree does: a
// directory is opened from its parent's handle, and what is in it is looked at from its own.
// Only so many handles are kept open; one closed is opened again from an ancestor when it is
// needed, and must then be the same directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/config.h"

namespace sjgrep {

struct walked_directory;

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
    // walked_file whose path is too long for the system to open whole: the directory it is in,
    // which it is opened from.
    std::shared_ptr<walked_directory> directory;
    std::size_t name_at = 0;  // walked_file: where its name in that directory starts in `path`
};

// Where the jobs go, in their order; false from it ends the search.
using job_handler = std::function<bool(search_job&&)>;

// What the descriptors that the process may still open allow a search: the threads that search
// files (each holds a file open and, while it opens one in a deep directory, that directory),
// and the handles of directories that its walk keeps open (at least one).
struct descriptor_plan {
    int threads = 1;
    std::size_t directories = 1;
};

// The plan for a search on at most `threads` threads (fewer when the descriptors are few; one
// thread always).
descriptor_plan plan_descriptors(const run_config& config, int threads);

// Every job of the files named, in order: a file named is a job of its own; under --recursive a
// directory named is walked, with at most `open_directories` handles kept open beyond those in
// use at the moment. Stops when `handle_job` returns false.
void make_jobs(const run_config& config, std::size_t open_directories,
               const job_handler& handle_job);

// Opens the file of a walked_file job for reading, as open_file_in does: its handle, not_a_file
// (passed over) or -1 with errno telling why.
int open_walked_file(const search_job& job, std::uint64_t& size);

}  // namespace sjgrep
