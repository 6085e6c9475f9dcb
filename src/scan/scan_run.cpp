// The end of an input.
#include "scan/scan_run.h"

namespace sjgrep {
namespace {

scan_failure failure_of(input_failure failure) {
    switch (failure) {
        case input_failure::changed:
            return scan_failure::changed;
        case input_failure::no_memory:
            return scan_failure::no_memory;
        // A failed walk that names no cause is reported as a read error.
        case input_failure::none:
        case input_failure::read_error:
            break;
    }
    return scan_failure::read_error;
}

}  // namespace

scan_outcome scan_run::end_input(const walk_outcome& walked) {
    // A fresh outcome goes back and the sink hears nothing, not even the end of the input.
    if (walked.end == input_end::binary) return scan_outcome{.binary = true};
    if (walked.end == input_end::failed && !outcome.unwritable)
        fail(failure_of(walked.failure), walked.error);
    // Tested again because fail() above may itself have set unwritable, when the sink could not
    // write the message.
    if (!outcome.unwritable) sink.end_input(counts);
    outcome.lines_read = counts.lines_read;
    return outcome;
}

}  // namespace sjgrep
