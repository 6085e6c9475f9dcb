// Gathered output: one write to standard output per flush.
#include "scan/pending_output.h"

#include "common/io.h"

namespace sjgrep {

pending_output::pending_output() {
    bytes_.reserve(flush_limit);
}

bool pending_output::flush() {
    if (bytes_.empty()) return true;
    const bool written = write_handle(STDOUT_HANDLE, bytes_.data(), bytes_.size());
    bytes_.clear();
    return written;
}

}  // namespace sjgrep
