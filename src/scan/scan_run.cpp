// Ending an input early, and the count lines at its end.
#include "scan/scan_run.h"

#include <cstring>

#include "common/io.h"

namespace sjgrep {

line_step scan_run::header_before_selection() {
    if (!ctx.config.show_name || header_written) return line_step::next;
    header_written = true;
    out.append(ctx.search.name_prefix);
    if (!ctx.config.list_only) return line_step::next;
    return out.flush() ? stop(stop_reason::list_done) : write_failure();
}

line_step scan_run::matcher_failure() {
    if (!out.flush()) return write_failure();
    write_stderr("Re error\r\n");
    outcome.failed = true;
    return stop(stop_reason::matcher_failed);
}

line_step scan_run::null_string_failure() {
    if (!out.flush()) return write_failure();
    write_stderr("Null string matched with -m or -s(r) option\r\n");
    outcome.failed = true;
    return stop(stop_reason::null_string);
}

void scan_run::write_count(std::uint64_t count, const char* text) {
    if (count == 0) return;
    if (stopped != stop_reason::none && stopped != stop_reason::matcher_failed) return;
    char line[64];
    std::size_t n = format_decimal(line, count);
    std::strcpy(line + n, text);
    if (!write_stdout(line)) stopped = stop_reason::write_failed;
}

}  // namespace sjgrep
