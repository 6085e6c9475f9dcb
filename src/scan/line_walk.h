// The walk over an input that both scanners share: blocks read by block_reader, and in each
// block either every complete line or only the candidate lines of a candidate_table.
//
// A handler receives each line to examine, `line(start, line_feed, in_place, candidate)`
// (in_place: the block may be written, see matcher_line; candidate: where the prefilter found
// its needle on the line, null without a prefilter), and every run of complete
// lines that the prefilter skipped, `skipped(from, to)` (whole lines, `to` behind a line feed),
// so that the line-mode scanner can count, copy or (inverted) select them. `line` and `skipped`
// return line_step::stop to end the input (list mode done, a failure); `end_of_block()` writes
// the block's output and returns false when that write failed.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "common/bytes.h"
#include "scan/block_reader.h"
#include "scan/candidates.h"
#include "scan/scan.h"
#include "scan/sink.h"
#include "scan/text_reader.h"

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

// A line as the matcher reads it: text up to a 0 byte at text_end() (a 0 byte before that is a
// character of the line), with a line feed before it. Where the
// block may be written that is the line itself, its line feed replaced by the 0 byte from
// open() to close(), which must come before any part of the line is passed on; in a read-only
// block it is a copy in `room`. Matcher results are positions in the text: to_block gives
// their places in the line.
class matcher_line {
  public:
    // `room` is null for a line matched in place.
    matcher_line(std::uint8_t* start, std::uint8_t* line_feed, std::vector<std::uint8_t>* room)
        : block_start_(start), line_feed_(room ? nullptr : line_feed) {
        if (room == nullptr) {
            text_start_ = start;
            text_end_ = line_feed;
            return;
        }
        const auto length = static_cast<std::size_t>(line_feed - start);
        if (room->size() < length + 2) room->resize(length + 2);
        std::uint8_t* copy = room->data();
        copy[0] = '\n';
        std::memcpy(copy + 1, start, length);
        copy[length + 1] = 0;
        text_start_ = copy + 1;
        text_end_ = text_start_ + length;
    }

    void open() {
        if (line_feed_) *line_feed_ = 0;
    }
    void close() {
        if (line_feed_) *line_feed_ = '\n';
    }
    const std::uint8_t* text() const { return text_start_; }
    const std::uint8_t* text_end() const { return text_end_; }
    const std::uint8_t* to_text(const std::uint8_t* in_line) const {
        return text_start_ + (in_line - block_start_);
    }
    const std::uint8_t* to_block(const std::uint8_t* in_text) const {
        return block_start_ + (in_text - text_start_);
    }
    match_area to_block(match_area area) const {
        if (area.pos != nullptr) area.pos = to_block(area.pos);
        return area;
    }

  private:
    const std::uint8_t* block_start_;
    const std::uint8_t* text_start_;
    const std::uint8_t* text_end_;
    std::uint8_t* line_feed_;  // null for a copy
};

// Walks the complete lines of [begin, end). Returns the start of the unfinished line that the
// next block carries over, or null when the handler stopped the input.
// `examined` grows by the bytes of the lines passed to the handler.
template <class Handler>
const std::uint8_t* walk_block(candidate_table* candidates, std::uint8_t* begin, std::uint8_t* end,
                               bool in_place, std::size_t& examined, Handler& handler) {
    std::uint8_t* current = begin;
    if (candidates) candidates->fill(begin, end);
    for (;;) {
        std::uint8_t* start = current;
        std::uint8_t* line_feed;
        const std::uint8_t* candidate = nullptr;
        if (candidates) {
            candidate = candidates->lowest();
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
        examined += static_cast<std::size_t>(line_feed - start);
        if (handler.line(start, line_feed, in_place, candidate) == line_step::stop) return nullptr;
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
    failed,   // the input could not be read to its end
};

struct walk_outcome {
    input_end end = input_end::read;
    input_failure failure = input_failure::none;  // when failed
    int error = 0;                                // of a read error
};

// Reads the whole input, converted to CP932 as the request's encoding asks, and walks each
// block.
template <class Handler>
walk_outcome walk_blocks(scan_context& ctx, int handle, const input_part& part,
                         candidate_table* candidates, Handler& handler) {
    // Without candidates every line reaches the matcher, which would take a copy of each line
    // out of a mapping: that costs what reading the file costs, so the file is read.
    const input_mapping& mapping = ctx.request.mapping;
    const input_mapping never{static_cast<std::size_t>(-1), mapping.window};
    text_reader reader(handle, ctx.buffers.block, part, candidates ? mapping : never,
                       ctx.request.encoding, ctx.request.in_source, ctx.buffers.conversion);
    const std::uint8_t* keep = reader.begin();
    while (reader.fill(keep)) {
        std::size_t examined = 0;
        keep = walk_block(candidates, reader.begin(), reader.end(), reader.writable(), examined,
                          handler);
        if (!keep || !handler.end_of_block()) return walk_outcome{input_end::stopped};
        // What the lines that arrived selected is written before the reader waits for more.
        if (reader.may_wait() && !handler.before_wait()) return walk_outcome{input_end::stopped};
        // Copying each line out of a mapped block costs more than reading the block, once the
        // lines matched fill half of it.
        if (!reader.writable() && examined > reader.length() / 2) reader.read_rest();
    }
    if (reader.failure() != input_failure::none)
        return walk_outcome{input_end::failed, reader.failure(), reader.error()};
    return walk_outcome{reader.binary() ? input_end::binary : input_end::read};
}

// walk_blocks, where an allocation that fails ends the input as a failure, so that one input's
// long line cannot end the run.
template <class Handler>
walk_outcome walk_input(scan_context& ctx, int handle, const input_part& part,
                        candidate_table* candidates, Handler& handler) {
    try {
        return walk_blocks(ctx, handle, part, candidates, handler);
    } catch (const std::bad_alloc&) {
        return walk_outcome{input_end::failed, input_failure::no_memory};
    }
}

}  // namespace sjgrep
