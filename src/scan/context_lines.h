// The lines around the selections that a request asks to see (its context): the line scanner
// keeps, as places in the current block, the last lines not selected, and counts the lines
// still owed after the last selection. The lines kept are reported before the next selection,
// and at the end of each block, whose bytes then go: the sink joins them into the lines before
// a selection whatever block, or part of a file, they came from, and keeps no line twice.
//
// Bounds: at most context_before places are kept.
#pragma once

#include <cstdint>
#include <deque>

#include "scan/scan_run.h"

namespace sjgrep {

class context_lines {
  public:
    explicit context_lines(const scan_request& request)
        : before_(request.context_before),
          after_(request.context_after),
          // The first lines of an input may be owed to a selection in the part before it.
          owed_(request.context_after),
          on_(!request.report_passed && (before_ != 0 || after_ != 0)) {}

    bool on() const { return on_; }

    // A line not selected, [start, end) with its line feed.
    line_step unselected(scan_run& run, const std::uint8_t* start, const std::uint8_t* end,
                         std::uint64_t number);
    // `count` whole lines not selected, from `first_number` on.
    line_step unselected_lines(scan_run& run, const std::uint8_t* from, const std::uint8_t* to,
                               std::uint64_t first_number, std::uint64_t count);
    // Before a selection: the lines kept go first.
    line_step before_selection(scan_run& run) { return report_kept(run); }
    void after_selection() { owed_ = after_; }
    // The lines still owed after the last selection.
    std::uint64_t owed() const { return owed_; }
    // At the end of a block: the lines kept are reported while their bytes are there.
    line_step end_of_block(scan_run& run) { return report_kept(run); }

  private:
    struct kept_line {
        const std::uint8_t* start;
        const std::uint8_t* end;
        std::uint64_t number;
    };
    void keep(const std::uint8_t* start, const std::uint8_t* end, std::uint64_t number);
    line_step report_kept(scan_run& run);

    const std::uint32_t before_;
    const std::uint32_t after_;
    std::uint64_t owed_;
    const bool on_;
    std::deque<kept_line> kept_;
};

}  // namespace sjgrep
