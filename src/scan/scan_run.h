// What both scanners keep while they search one input: the outcome for the exit status, the
// header flag, and how the input ended when it ended early. Also the steps that end an input:
// the header under list mode, a matcher failure, the null-string failure, output that can no
// longer be written, and the counts at the end.
#pragma once

#include <cstdint>

#include "scan/line_walk.h"
#include "scan/scan.h"

namespace sjgrep {

enum class stop_reason {
    none,            // the input was read to its end
    list_done,       // list mode: the header is written, the rest of the input is not needed
    matcher_failed,  // "Re error": the rest of the input is not searched, counts still written
    input_failed,    // the input could not be read to its end: counts still written
    null_string,     // an empty area under -m, -s or -c -g -m: no counts for this input
    write_failed,    // output can no longer be written: stop at once
};

struct scan_run {
    explicit scan_run(scan_context& context) : ctx(context), sink(context.sink) {}

    scan_context& ctx;
    scan_sink& sink;
    scan_outcome outcome;
    stop_reason stopped = stop_reason::none;
    bool header_written = false;

    // The chain's result on a line counts as a matcher failure when it is negative or when
    // re_error is set (it stays set for the rest of the run).
    bool is_failure(int result) const { return result < 0 || ctx.engine.re_error != 0; }

    // With show_name, the header before the input's first selected line; under list mode that
    // ends the input.
    line_step header_before_selection();
    line_step fail(scan_failure why, int error = 0);
    // The end of an input as walk_input gave it: a failure of its reads is reported.
    void end_input(const walk_outcome& walked);
    // After a line: the sink may write what it holds.
    line_step line_done() { return sink.line_done() ? line_step::next : write_failure(); }
    bool end_of_block() {
        if (sink.flush()) return true;
        write_failure();
        return false;
    }

    // The counts at the end of the input, unless it ended in a way that reports none.
    void write_counts(std::uint64_t lines, std::uint64_t areas);

  private:
    line_step stop(stop_reason reason) {
        stopped = reason;
        return line_step::stop;
    }
    line_step write_failure() { return stop(stop_reason::write_failed); }
};

}  // namespace sjgrep
