// Where the scanners' results go. A scanner tells its sink, in input order, what it selected
// and where, and the sink (the program's printer, or a test's collector) decides how it looks
// and when it is written. The scanners write to no handle themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sjgrep {

// A match within a line: its start and length (a null start when there is none).
struct match_area {
    const std::uint8_t* pos = nullptr;
    std::size_t len = 0;
};

// Why an input ended early with a message.
enum class scan_failure {
    matcher,      // the matcher failed ("Re error")
    null_string,  // an empty area under -m, -s or -c -g -m
    read_error,   // a read of the input failed
    changed,      // the file became shorter while it was searched
    no_memory,    // an allocation failed
};

class scan_sink {
  public:
    virtual ~scan_sink() = default;

    // The header before an input's first selection (only when the request asks for headers).
    virtual void header() = 0;
    // The tag before a selection: the line's number.
    virtual void tag(std::uint64_t line_number) = 0;
    // A selected line, whole with its line feed, and the match areas in it: when the request
    // marks areas, every non-empty one from left to right as -g finds them; otherwise none (a
    // request that writes no areas asks the matcher only whether a line matches, not where).
    virtual void line(const std::uint8_t* start, const std::uint8_t* end,
                      std::span<const match_area> areas) = 0;
    // Text copied unchanged in substitution mode.
    virtual void text(const std::uint8_t* from, const std::uint8_t* to) = 0;
    // Whole selected lines passed on together, each with its line feed (under inversion, lines
    // the prefilter passed over, when they need no tag of their own).
    virtual void lines(const std::uint8_t* from, const std::uint8_t* to) = 0;
    // A matching area written on its own (-m).
    virtual void area(const std::uint8_t* from, const std::uint8_t* to) = 0;
    // The replacement text, standing where a match was (-s).
    virtual void replacement() = 0;
    // At the end of an input: the selected lines, and the areas counted under -c -g -m (0 when
    // not counted). Not called when the input ended in a way that reports no counts.
    virtual void counts(std::uint64_t lines, std::uint64_t areas) = 0;
    // The input ends early for this reason (`error`: the errno value of a read error, else 0);
    // what was passed on before goes out first.
    virtual bool failure(scan_failure why, int error) = 0;

    // A line is done: the sink may write what it holds. False when output can no longer be
    // written, which ends the input.
    virtual bool line_done() = 0;
    // Everything passed on so far is to be written (end of a block, end of an input in list
    // mode). False when output can no longer be written.
    virtual bool flush() = 0;
};

}  // namespace sjgrep
