// Searching the files of a run: the files named on the command line in their order and, under
// --recursive, the walk of each directory named, on one thread or on several.
//
// The search is a sequence of jobs in the order of the output: a file named, a file met in a
// walk, a message of the walk about a path. On one thread each job runs as it is made, with the
// run's own printer and engine. On several, the walk makes the jobs on the calling thread and
// worker threads run them, each with a printer of its own whose output is written in job order
// (ordered_output), an engine of its own for the matcher's memory (the compiled records are the
// run's, read by every thread and written by none) and its own prefilter state; so the bytes
// written, and the exit status, are those of one thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/config.h"
#include "cli/printer.h"
#include "common/io.h"
#include "regex/engine.h"
#include "scan/literal_search.h"
#include "scan/request.h"

namespace sjgrep {

constexpr std::uint64_t default_part_threshold = 32 << 20;
constexpr std::uint64_t default_part_size = 4 << 20;

// What a search of files reads: the run's settled configuration and request, and where the
// one-thread search writes.
struct file_search_setup {
    const run_config& config;
    const scan_request& request;
    regex_engine& engine;  // holds the compiled records; the one-thread search matches with it
    const literal_search& finder;
    printer& out;  // the run's printer, for the one-thread search
    // For the workers' printers: the run's format, replacement text and channel.
    print_format format;
    std::string_view replacement;
    output_channel& channel;
    bool line_mode = false;  // the line scanner, else the block scanner
    int threads = 1;
    // A single file named, of part_threshold bytes or more, is searched on the threads in
    // parts of about part_size bytes; so is one met among many while half the threads are idle.
    std::uint64_t part_threshold = default_part_threshold;
    std::uint64_t part_size = default_part_size;
    // The regular file that standard output writes to, when an input that is it must be passed
    // over (guarded_output); else kind missing.
    path_info output_file;
};

// What the inputs gave the exit status.
struct file_search_outcome {
    bool selected = false;       // some line was selected
    bool matched = false;        // the chain matched some line (selected or, under -v, not)
    bool error_written = false;  // an error text was written
};

// Searches standard input when no file is named, else every file named in order (walking
// named directories under --recursive). Stops early when output can no longer be written.
file_search_outcome search_files(const file_search_setup& setup);

// The file standard output writes to, when it is a regular file that an input must not be: a
// search of it would read what it writes, and under grep's forms could grow it without end. A
// run that writes no line (-q, -l, -L) or at most one (-m 1 in grep style) reads it as any
// other; so does one whose output is not a regular file (kind missing then).
path_info guarded_output(const run_config& config);

// The threads a run uses when --threads does not say: one per core when more than one file is
// searched (or a directory walked), but no more than the files named when none is walked and
// none of them is large enough to be searched in parts; for a single file, one per core when
// it is large enough to be searched in parts (and the form gains by it: not substitution
// without -n, which writes every line), else one.
int default_threads(const run_config& config, std::uint64_t part_threshold);

// The threads a run uses: those --threads asks for, but no more than the cores (a search gains
// nothing from more, and each costs its own memory and wake-ups), or else the default.
int threads_of_run(const run_config& config, std::uint64_t part_threshold);

}  // namespace sjgrep
