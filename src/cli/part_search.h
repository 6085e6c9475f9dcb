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
#pragma once

#include <cstdint>

#include "cli/file_search.h"

namespace sjgrep {

// Searches the file open on `handle`, of `size` bytes, in parts of about `part_size` bytes on
// setup.threads threads, all reading that handle, reporting to `target` (the run's printer,
// whose input is begun). False, with nothing written, when the file cannot be read to cut it
// into parts.
bool search_in_parts(const file_search_setup& setup, scan_sink& target, int handle,
                     std::uint64_t size, file_search_outcome& outcome);

}  // namespace sjgrep
