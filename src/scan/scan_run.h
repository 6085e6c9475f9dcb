// What both scanners keep while they search one input: the gathered output, the outcome for the
// exit status, the header flag, and how the input ended when it ended early. Also the texts and
// steps that end an input: the file header under list mode, a matcher failure, the null-string
// failure, a failed write, and the count lines at the end.
#pragma once

#include <cstdint>

#include "scan/line_walk.h"
#include "scan/pending_output.h"
#include "scan/scan.h"

namespace sjgrep {

enum class stop_reason {
    none,            // the input was read to its end
    list_done,       // list mode: the header is written, the rest of the input is not needed
    matcher_failed,  // "Re error": the rest of the input is not searched, counts still written
    null_string,     // an empty area under -m, -s or -c -g -m: no counts for this input
    write_failed,    // standard output refused a write: stop at once
};

struct scan_run {
    explicit scan_run(scan_context& context) : ctx(context) {}

    scan_context& ctx;
    pending_output out;
    scan_outcome outcome;
    stop_reason stopped = stop_reason::none;
    bool header_written = false;

    // The chain's result on a line counts as a matcher failure when it is negative or when
    // re_error is set (it stays set for the rest of the run).
    bool is_failure(int result) const { return result < 0 || ctx.engine.re_error != 0; }

    // With show_name, the header before the input's first selected line; under list mode that
    // ends the input.
    line_step header_before_selection();
    line_step matcher_failure();
    line_step null_string_failure();
    // After a line: writes early only when the gathered output has grown past its limit.
    line_step line_done() { return out.flush_if_full() ? line_step::next : write_failure(); }
    bool end_of_block() {
        if (out.flush()) return true;
        write_failure();
        return false;
    }

    // "<count> lines match\r\n" and the like, unless the input ended in a way that writes none.
    void write_count(std::uint64_t count, const char* text);

  private:
    line_step stop(stop_reason reason) {
        stopped = reason;
        return line_step::stop;
    }
    line_step write_failure() { return stop(stop_reason::write_failed); }
};

}  // namespace sjgrep
