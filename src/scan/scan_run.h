// What both scanners keep while they search one input: the outcome for the exit status and the
// counts, and the steps that end an input: what the sink makes of a finding, a matcher
// failure, a failure of the input's reads, and the end of the input.
#pragma once

#include <cstdint>

#include "scan/line_walk.h"
#include "scan/scan.h"

namespace sjgrep {

struct scan_run {
    explicit scan_run(scan_context& context) : ctx(context), sink(context.sink) {}

    scan_context& ctx;
    scan_sink& sink;
    scan_outcome outcome;
    input_counts counts;

    // The chain's result on a line counts as a matcher failure when it is negative or when
    // re_error is set (it stays set for the rest of the run).
    bool is_failure(int result) const { return result < 0 || ctx.engine.re_error != 0; }

    // A selected line goes to the sink, unless the request reports only an input's first
    // selection and this is not it.
    line_step select(const found_line& line) {
        ++counts.selected;
        outcome.selected = true;
        if (ctx.request.first_selection_only && counts.selected > 1) return line_step::next;
        return take(sink.selected(line));
    }
    // Whole lines selected together: `count` of them, from `first_number` on.
    line_step select_lines(const std::uint8_t* from, const std::uint8_t* to,
                           std::uint64_t first_number, std::uint64_t count) {
        const bool reported = !ctx.request.first_selection_only || counts.selected == 0;
        counts.selected += count;
        outcome.selected = true;
        return reported ? take(sink.selected_lines(from, to, first_number)) : line_step::next;
    }
    line_step pass(const std::uint8_t* from, const std::uint8_t* to, std::uint64_t first_number) {
        return take(sink.passed(from, to, first_number));
    }
    line_step fail(scan_failure why, int error = 0) { return take(sink.failure(why, error)); }
    bool end_of_block() { return written(sink.end_of_block()); }
    bool before_wait() { return written(sink.before_wait()); }
    // The end of the input as walk_input gave it: a failure of its reads is reported, then the
    // counts, unless output can no longer be written.
    scan_outcome end_input(const walk_outcome& walked);

  private:
    bool written(bool writable) {
        if (!writable) outcome.unwritable = true;
        return writable;
    }
    line_step take(sink_step step) {
        switch (step) {
            case sink_step::next:
                return line_step::next;
            case sink_step::done:
                break;
            case sink_step::failed:
                outcome.failed = true;
                break;
            case sink_step::unwritable:
                outcome.unwritable = true;
                break;
        }
        return line_step::stop;
    }
};

}  // namespace sjgrep
