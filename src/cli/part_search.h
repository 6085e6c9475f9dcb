// Searching one large file on several threads. The file is cut at line feeds into parts, each
// searched as an input of its own on a worker thread, and what the scanners report about each
// part is passed on to the run's printer in file order, as a scan of the whole file on one
// thread reports it: the header once, the line numbers of a part counted on from the parts
// before it, the counts of all parts together at the end, and nothing from the parts after the
// one in which the input ended early (-l after its header, a failure).
//
// Bounds: what a part reports is held while an earlier part runs, within the limits of
// turn_order; each worker has its own block storage and matcher memory, and all read the one
// handle on the file.
//
// A single file named is searched in parts by threads started for it. In a search of many
// files, the worker that meets a large one cuts it and offers its parts to the other workers,
// which take them between their runs of jobs, and searches the parts left itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cli/file_search.h"
#include "regex/engine.h"
#include "scan/literal_search.h"
#include "scan/scan.h"

namespace sjgrep {

// What a thread searches parts with: its own matcher memory, prefilter state and block storage.
struct part_searcher {
    regex_engine& engine;
    literal_search& finder;
    scan_buffers& buffers;
};

// A file cut into parts, which threads take in file order until none is left.
class file_in_parts {
  public:
    struct state;
    explicit file_in_parts(std::unique_ptr<state> parts);
    file_in_parts(const file_in_parts&) = delete;
    file_in_parts& operator=(const file_in_parts&) = delete;
    ~file_in_parts();

    std::size_t part_count() const;
    // Whether a part is still to be taken.
    bool parts_left() const;
    // Searches parts with `searcher` until none is left to take.
    void take_parts(part_searcher& searcher);
    // Waits until every part taken has been searched, then ends the input at the target;
    // what the parts gave the exit status.
    file_search_outcome finish();

  private:
    std::unique_ptr<state> state_;
};

// The file open on `handle`, of `size` bytes, cut at line feeds into parts of about
// setup.part_size bytes, whose findings go to `target` (whose input is begun) in file order;
// nullptr when the file cannot be read to cut it.
std::shared_ptr<file_in_parts> cut_into_parts(const file_search_setup& setup, scan_sink& target,
                                              int handle, std::uint64_t size);

// Searches the file open on `handle`, of `size` bytes, in parts of about `part_size` bytes on
// setup.threads threads, all reading that handle, reporting to `target` (the run's printer,
// whose input is begun). False, with nothing written, when the file cannot be read to cut it
// into parts.
bool search_in_parts(const file_search_setup& setup, scan_sink& target, int handle,
                     std::uint64_t size, file_search_outcome& outcome);

}  // namespace sjgrep
