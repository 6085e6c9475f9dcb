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

line_step scan_run::fail(scan_failure why) {
    if (!sink.failure(why)) return write_failure();
    outcome.failed = true;
    return stop(why == scan_failure::matcher ? stop_reason::matcher_failed
                                             : stop_reason::null_string);
}

void scan_run::write_counts(std::uint64_t lines, std::uint64_t areas) {
    if (stopped != stop_reason::none && stopped != stop_reason::matcher_failed) return;
    sink.counts(lines, areas);
}

}  // namespace sjgrep
