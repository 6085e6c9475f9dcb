// Where the scanners' findings go. A scanner tells its sink, in input order, which lines it
// selected (with their numbers and match areas, as the request asks), which other lines the
// request asked to see, how the input ended and why it failed; the sink (the program's
// printer, a part's record, or a test's collector) decides what the output looks like and when
// it is written. The scanners write to no handle themselves, and know no output form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/text_encodings.h"

namespace sjgrep {

// A match within a line: its start and length (a null start when there is none).
struct match_area {
    const std::uint8_t* pos = nullptr;
    std::size_t len = 0;
};

// A selected line: its bytes with the line feed, its number in the input (when the request
// numbers lines, else 0), and its match areas as the request asks for them: none, the first,
// or every one from left to right, each searched from the end of the one before (a character
// on after an empty one). An inverted selection has one empty area when areas are asked for.
struct found_line {
    const std::uint8_t* start = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint64_t number = 0;
    std::span<const match_area> areas;
};

// What the sink makes of a finding: the scanner goes on, or ends the input.
enum class sink_step {
    next,
    done,        // the input needs nothing more (-l has its name)
    failed,      // the input ended with a failure message (an empty area where one is written)
    unwritable,  // output can no longer be written: the whole search ends
};

// Why an input ended early with a message.
enum class scan_failure {
    matcher,      // the matcher failed ("Re error")
    null_string,  // an empty area under -m, -s or -c -g -m
    read_error,   // a read of the input failed
    changed,      // the file became shorter while it was searched
    no_memory,    // an allocation failed
};

// What an input gave at its end: the lines selected, and the lines read (all of them unless it
// ended early; counted only while the request numbers lines).
struct input_counts {
    std::uint64_t selected = 0;
    std::uint64_t lines_read = 0;
};

class scan_sink {
  public:
    virtual ~scan_sink() = default;

    virtual sink_step selected(const found_line& line) = 0;
    // Whole lines, each with its line feed, selected together without areas (under inversion,
    // lines the prefilter passed over); `first_number` is the first one's number.
    virtual sink_step selected_lines(const std::uint8_t* from, const std::uint8_t* to,
                                     std::uint64_t first_number) = 0;
    // Whole lines that were not selected, which the request asks to see (substitution without
    // -n writes them unchanged).
    virtual sink_step passed(const std::uint8_t* from, const std::uint8_t* to,
                             std::uint64_t first_number) = 0;
    // The input ends early for this reason (`error`: the errno value of a read error, else 0);
    // what was passed on before goes out first. Unwritable when output can no longer be
    // written, else failed.
    virtual sink_step failure(scan_failure why, int error) = 0;
    // The end of an input, however it ended (but for output that could not be written).
    virtual void end_input(const input_counts& counts) = 0;
    // A block of the input has been searched: the sink may write what it holds. False when
    // output can no longer be written.
    virtual bool end_of_block() = 0;
    // The scanner may now wait for its input (a pipe, a terminal): everything passed on is to
    // be written first. False when output can no longer be written.
    virtual bool before_wait() = 0;
    // The form of the current input's text, told before anything else of it when the run reads
    // inputs in other encodings: the lines and areas that follow are in its bytes.
    virtual void input_form(const text_form&) {}
};

}  // namespace sjgrep
