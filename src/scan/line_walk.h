// The walk over an input that both scanners share: blocks read by block_reader, and in each
// block either every complete line or only the candidate lines of a candidate_table.
//
// A handler receives each line to examine, `line(start, line_feed)`, and every run of complete
// lines that the prefilter skipped, `skipped(from, to)` (whole lines, `to` behind a line feed),
// so that the line-mode scanner can count, copy or (inverted) select them. `line` and `skipped`
// return line_step::stop to end the input (list mode done, a failure); `end_of_block()` writes
// the block's output and returns false when that write failed.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "scan/block_reader.h"
#include "scan/candidates.h"

namespace sjgrep {

enum class line_step { next, stop };

inline std::uint8_t* next_line_feed(std::uint8_t* from, std::uint8_t* end) {
    return static_cast<std::uint8_t*>(
        std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
}

// The start of the line that holds `pos`, not before `floor` (a line start). A position on a
// line feed stands for the line after it.
inline std::uint8_t* line_start_of(std::uint8_t* floor, const std::uint8_t* pos) {
    void* lf = find_last_byte(floor, '\n', static_cast<std::size_t>(pos - floor) + 1);
    return lf ? static_cast<std::uint8_t*>(lf) + 1 : floor;
}

// The byte after the last line feed in [from, end), or `from` when there is none.
inline std::uint8_t* after_last_line_feed(std::uint8_t* from, std::uint8_t* end) {
    void* lf = find_last_byte(from, '\n', static_cast<std::size_t>(end - from));
    return lf ? static_cast<std::uint8_t*>(lf) + 1 : from;
}

// Walks the complete lines of [begin, end). Returns the start of the unfinished line that the
// next block carries over, or null when the handler stopped the input.
template <class Handler>
const std::uint8_t* walk_block(candidate_table* candidates, std::uint8_t* begin, std::uint8_t* end,
                               Handler& handler) {
    std::uint8_t* current = begin;
    if (candidates) candidates->fill(begin, end);
    for (;;) {
        std::uint8_t* start = current;
        std::uint8_t* line_feed;
        if (candidates) {
            const std::uint8_t* candidate = candidates->lowest();
            if (!candidate) break;
            start = line_start_of(current, candidate);
            std::uint8_t* after = begin + (candidate + 1 - begin);
            line_feed = after < end ? next_line_feed(after, end) : nullptr;
            if (!line_feed) break;
            if (start > current && handler.skipped(current, start) == line_step::stop)
                return nullptr;
            candidates->move_past(line_feed);
        } else {
            line_feed = next_line_feed(current, end);
            if (!line_feed) break;
        }
        if (handler.line(start, line_feed) == line_step::stop) return nullptr;
        current = line_feed + 1;
    }
    // Complete lines without a candidate up to the block's last line feed.
    std::uint8_t* unfinished = after_last_line_feed(current, end);
    if (unfinished > current && handler.skipped(current, unfinished) == line_step::stop)
        return nullptr;
    return unfinished;
}

enum class input_end {
    read,     // to its end
    stopped,  // by the handler
    binary,   // passed over unread (input_part::skip_binary)
};

// Reads the whole input and walks each block.
template <class Handler>
input_end walk_input(int handle, const input_part& part, std::vector<std::uint8_t>& storage,
                     candidate_table* candidates, Handler& handler) {
    block_reader reader(handle, storage, part);
    const std::uint8_t* keep = reader.begin();
    while (reader.fill(keep)) {
        keep = walk_block(candidates, reader.begin(), reader.end(), handler);
        if (!keep) return input_end::stopped;
        if (!handler.end_of_block()) return input_end::stopped;
    }
    return reader.binary() ? input_end::binary : input_end::read;
}

}  // namespace sjgrep
