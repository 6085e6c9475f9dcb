// Ending an input early, and the counts at its end.
#include "scan/scan_run.h"

namespace sjgrep {

line_step scan_run::header_before_selection() {
    if (!ctx.request.show_name || header_written) return line_step::next;
    header_written = true;
    sink.header();
    if (!ctx.request.list_only) return line_step::next;
    return sink.flush() ? stop(stop_reason::list_done) : write_failure();
}

line_step scan_run::fail(scan_failure why, int error) {
    if (!sink.failure(why, error)) return write_failure();
    outcome.failed = true;
    switch (why) {
        case scan_failure::matcher:
            return stop(stop_reason::matcher_failed);
        case scan_failure::null_string:
            return stop(stop_reason::null_string);
        case scan_failure::read_error:
        case scan_failure::changed:
        case scan_failure::no_memory:
            break;
    }
    return stop(stop_reason::input_failed);
}

void scan_run::end_input(const walk_outcome& walked) {
    if (walked.end != input_end::failed) return;
    switch (walked.failure) {
        case input_failure::changed:
            fail(scan_failure::changed, 0);
            break;
        case input_failure::no_memory:
            fail(scan_failure::no_memory, 0);
            break;
        case input_failure::none:
        case input_failure::read_error:
            fail(scan_failure::read_error, walked.error);
            break;
    }
}

void scan_run::write_counts(std::uint64_t lines, std::uint64_t areas) {
    const bool counted = stopped == stop_reason::none || stopped == stop_reason::matcher_failed ||
                         stopped == stop_reason::input_failed;
    if (counted) sink.counts(lines, areas);
}

}  // namespace sjgrep
