// The parts of a large file, the records of what their scans report, and the replay of those
// records into the run's printer in file order.
#include "cli/part_search.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/ordered_output.h"
#include "cli/worker_threads.h"
#include "common/io.h"
#include "scan/scan.h"

namespace sjgrep {
namespace {

// The calls of scan_sink, as a part's record keeps them.
enum class scan_call : std::uint8_t {
    header,
    tag,
    line,
    text,
    lines,
    area,
    replacement,
    counts,
    failure,
};

// Where the parts' reports go, in file order: the run's printer, with what a scan of the whole
// input would have kept across the parts. Only the thread whose part has its turn calls it.
class part_replay final : public scan_sink {
  public:
    part_replay(const scan_request& request, printer& out) : request_(request), out_(out) {}

    // Every part's report starts with begin_part and ends with end_part.
    void begin_part() { taking_ = !input_ended_; }
    void end_part(const scan_outcome& outcome) {
        if (!taking_) return;
        line_base_ += outcome.lines_read;
        outcome_.selected = outcome_.selected || outcome.selected;
        outcome_.error_written = outcome_.error_written || outcome.failed;
    }
    // After the last part: the counts of the whole input, unless it ended in a way that
    // reports none.
    file_search_outcome finish() {
        out_.write_pending();
        if (request_.count_only && counts_wanted_ && !write_failed())
            out_.counts(selected_lines_, areas_);
        return outcome_;
    }
    // Read by the parts still running, to stop early.
    bool input_ended() const { return input_ended_shared_.load(std::memory_order_relaxed); }

    void header() override {
        if (!taking_ || header_written_) return;
        header_written_ = true;
        out_.header();
        if (request_.list_only) end_input();
    }
    void tag(std::uint64_t line_number) override {
        if (taking_) out_.tag(line_base_ + line_number);
    }
    void line(const std::uint8_t* start, const std::uint8_t* end,
              std::span<const match_area> areas) override {
        if (taking_) out_.line(start, end, areas);
    }
    void text(const std::uint8_t* from, const std::uint8_t* to) override {
        if (taking_) out_.text(from, to);
    }
    void lines(const std::uint8_t* from, const std::uint8_t* to) override {
        if (taking_) out_.lines(from, to);
    }
    void area(const std::uint8_t* from, const std::uint8_t* to) override {
        if (taking_) out_.area(from, to);
    }
    void replacement() override {
        if (taking_) out_.replacement();
    }
    void counts(std::uint64_t lines, std::uint64_t areas) override {
        if (!taking_) return;
        selected_lines_ += lines;
        areas_ += areas;
    }
    bool failure(scan_failure why, int error) override {
        if (!taking_) return false;
        // After the null string no counts are written; after any other failure the counts so
        // far are.
        if (why == scan_failure::null_string) counts_wanted_ = false;
        end_input();
        return out_.failure(why, error);
    }
    bool line_done() override { return taking_ && out_.line_done(); }
    bool flush() override { return taking_ && out_.flush(); }

  private:
    void end_input() {
        input_ended_ = true;
        input_ended_shared_.store(true, std::memory_order_relaxed);
    }

    const scan_request& request_;
    printer& out_;
    bool taking_ = false;       // the current part comes before the end of the input
    bool input_ended_ = false;  // a part ended the input early
    bool header_written_ = false;
    bool counts_wanted_ = true;
    std::uint64_t line_base_ = 0;  // lines of the parts before the current one (under tags)
    std::uint64_t selected_lines_ = 0;
    std::uint64_t areas_ = 0;
    file_search_outcome outcome_;
    std::atomic<bool> input_ended_shared_{false};
};

// What one part's scan reported before its turn: the sink's calls in a byte stream, each a
// scan_call byte and its operands (numbers as base-128 varints, bytes after their length), so
// that a one-byte area costs three bytes, not a structure.
class part_record {
  public:
    void add(scan_call what) { record_.push_back(static_cast<char>(what)); }
    void add(scan_call what, std::uint64_t value) {
        add(what);
        put_number(value);
    }
    void add_bytes(scan_call what, const std::uint8_t* from, const std::uint8_t* to) {
        add(what);
        put_bytes(from, to);
    }
    void add_line(const std::uint8_t* start, const std::uint8_t* end,
                  std::span<const match_area> areas) {
        add_bytes(scan_call::line, start, end);
        put_number(areas.size());
        for (const match_area& a : areas) {
            // 0 for an area without a start, else 1 + its offset from the line's start.
            put_number(a.pos == nullptr ? 0 : 1 + static_cast<std::uint64_t>(a.pos - start));
            put_number(a.len);
        }
    }
    void add_counts(std::uint64_t lines, std::uint64_t areas) {
        add(scan_call::counts, lines);
        put_number(areas);
    }
    void add_failure(scan_failure why, int error) {
        add(scan_call::failure, static_cast<std::uint64_t>(why));
        put_number(static_cast<std::uint64_t>(error));
    }
    void end(const scan_outcome& outcome) {
        ended_ = true;
        outcome_ = outcome;
    }
    std::size_t size() const { return record_.size(); }

    // Replays the calls into `target` (starting the part there the first time) and empties
    // the record, letting the printer write as its bytes gather; a record that has ended ends
    // the part there too.
    bool write_to(part_replay& target) {
        if (!begun_) target.begin_part();
        begun_ = true;
        for (std::size_t at = 0; at < record_.size();) {
            at = replay(at, target);
            target.line_done();
        }
        record_.clear();
        if (ended_) target.end_part(outcome_);
        return true;
    }

  private:
    void put_number(std::uint64_t value) {
        for (; value >= 0x80; value >>= 7)
            record_.push_back(static_cast<char>(0x80 | (value & 0x7F)));
        record_.push_back(static_cast<char>(value));
    }
    void put_bytes(const std::uint8_t* from, const std::uint8_t* to) {
        put_number(static_cast<std::uint64_t>(to - from));
        record_.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
    }
    std::uint64_t get_number(std::size_t& at) const {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<std::uint8_t>(record_[at++]);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (byte < 0x80) return value;
        }
    }
    // The bytes at `at` (after their length); moves `at` past them.
    const std::uint8_t* get_bytes(std::size_t& at, const std::uint8_t*& to) const {
        const std::size_t length = static_cast<std::size_t>(get_number(at));
        const auto* from = reinterpret_cast<const std::uint8_t*>(record_.data()) + at;
        at += length;
        to = from + length;
        return from;
    }

    // Replays the call at `at`; returns where the next one starts.
    std::size_t replay(std::size_t at, part_replay& target) {
        const auto what = static_cast<scan_call>(record_[at++]);
        const std::uint8_t* to = nullptr;
        switch (what) {
            case scan_call::header:
                target.header();
                break;
            case scan_call::tag:
                target.tag(get_number(at));
                break;
            case scan_call::line: {
                const std::uint8_t* from = get_bytes(at, to);
                areas_.resize(static_cast<std::size_t>(get_number(at)));
                for (match_area& a : areas_) {
                    const std::uint64_t offset = get_number(at);
                    a.pos = offset == 0 ? nullptr : from + (offset - 1);
                    a.len = static_cast<std::size_t>(get_number(at));
                }
                target.line(from, to, areas_);
                break;
            }
            case scan_call::text: {
                const std::uint8_t* from = get_bytes(at, to);
                target.text(from, to);
                break;
            }
            case scan_call::lines: {
                const std::uint8_t* from = get_bytes(at, to);
                target.lines(from, to);
                break;
            }
            case scan_call::area: {
                const std::uint8_t* from = get_bytes(at, to);
                target.area(from, to);
                break;
            }
            case scan_call::replacement:
                target.replacement();
                break;
            case scan_call::counts: {
                const std::uint64_t lines = get_number(at);
                target.counts(lines, get_number(at));
                break;
            }
            case scan_call::failure: {
                const auto why = static_cast<scan_failure>(get_number(at));
                target.failure(why, static_cast<int>(get_number(at)));
                break;
            }
        }
        return at;
    }

    std::string record_;
    std::vector<match_area> areas_;  // room for one replayed line's areas
    bool begun_ = false;
    bool ended_ = false;
    scan_outcome outcome_;
};

using part_order = turn_order<part_record, part_replay>;

// A worker's sink: while an earlier part runs, what its part reports is recorded; once the
// part's turn has come, it goes straight to the replay. A record past its limit waits for the
// turn.
class part_sink final : public scan_sink {
  public:
    explicit part_sink(part_order& order) : order_(order) {}

    void begin(std::uint64_t part) {
        part_ = part;
        record_ = part_record();
    }
    void end(const scan_outcome& outcome) {
        record_.end(outcome);
        order_.end_job(part_, record_);
    }

    void header() override {
        if (at_turn()) return order_.target().header();
        record_.add(scan_call::header);
        mind_the_limit();
    }
    void tag(std::uint64_t line_number) override {
        if (at_turn()) return order_.target().tag(line_number);
        record_.add(scan_call::tag, line_number);
        mind_the_limit();
    }
    void line(const std::uint8_t* start, const std::uint8_t* end,
              std::span<const match_area> areas) override {
        if (at_turn()) return order_.target().line(start, end, areas);
        record_.add_line(start, end, areas);
        mind_the_limit();
    }
    void text(const std::uint8_t* from, const std::uint8_t* to) override {
        if (at_turn()) return order_.target().text(from, to);
        record_.add_bytes(scan_call::text, from, to);
        mind_the_limit();
    }
    void lines(const std::uint8_t* from, const std::uint8_t* to) override {
        if (at_turn()) return order_.target().lines(from, to);
        record_.add_bytes(scan_call::lines, from, to);
        mind_the_limit();
    }
    void area(const std::uint8_t* from, const std::uint8_t* to) override {
        if (at_turn()) return order_.target().area(from, to);
        record_.add_bytes(scan_call::area, from, to);
        mind_the_limit();
    }
    void replacement() override {
        if (at_turn()) return order_.target().replacement();
        record_.add(scan_call::replacement);
        mind_the_limit();
    }
    void counts(std::uint64_t lines, std::uint64_t areas) override {
        if (at_turn()) return order_.target().counts(lines, areas);
        record_.add_counts(lines, areas);
    }
    bool failure(scan_failure why, int error) override {
        if (at_turn()) return order_.target().failure(why, error);
        record_.add_failure(why, error);
        return going_on();
    }
    // A replayed record lets the printer write as its bytes gather (write_to), so these are not
    // recorded.
    bool line_done() override { return at_turn() ? order_.target().line_done() : going_on(); }
    bool flush() override { return at_turn() ? order_.target().flush() : going_on(); }

  private:
    // Whether the part's turn has come; the first time, what was recorded goes first.
    bool at_turn() {
        if (!order_.is_turn(part_)) return false;
        record_.write_to(order_.target());
        return true;
    }
    void mind_the_limit() {
        if (record_.size() <= order_.limits().per_job) return;
        order_.wait_for_turn(part_);
        record_.write_to(order_.target());
    }
    // A part that is not yet at its turn stops early once an earlier one has ended the input
    // or output has failed: what it would report is not wanted.
    bool going_on() const { return !order_.target().input_ended() && !write_failed(); }

    part_order& order_;
    std::uint64_t part_ = 0;
    part_record record_;
};

// The first line start at or after `offset` (0 < offset < size): the byte after the first line
// feed at or after offset - 1, or `size` when there is none. Sets `before` to the end of the
// line before it. False when the file cannot be read there.
bool line_start_from(int handle, std::uint64_t offset, std::uint64_t size,
                     std::vector<std::uint8_t>& window, std::uint64_t& start, line_end& before) {
    constexpr std::size_t window_size = 64 * 1024;
    window.resize(window_size);
    for (std::uint64_t at = offset - 1; at < size; at += window_size) {
        const read_result got = read_at(handle, window.data(), window_size, at);
        if (got.error != 0) return false;
        const void* lf = std::memchr(window.data(), '\n', got.count);
        if (lf == nullptr) {
            if (got.count < window_size) break;
            continue;
        }
        const std::uint64_t line_feed =
            at + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(lf) - window.data());
        std::uint8_t byte_before = 0;
        if (line_feed > 0 && read_at(handle, &byte_before, 1, line_feed - 1).count != 1)
            return false;
        start = line_feed + 1;
        before = byte_before == '\r' ? line_end::crlf : line_end::lf;
        return true;
    }
    start = size;
    before = line_end::none;
    return true;
}

// The file cut into parts of about `part_size` bytes, each starting a line and read from its
// offset; a line longer than a part stays whole in the part it starts in. False when the file
// cannot be read.
bool cut_into_parts(int handle, std::uint64_t size, std::uint64_t part_size,
                    std::vector<input_part>& parts) {
    std::vector<std::uint8_t> window;
    input_part current{.offset = 0};
    for (std::uint64_t nominal = part_size; nominal < size; nominal += part_size) {
        if (nominal <= current.offset) continue;
        std::uint64_t start = 0;
        line_end before = line_end::none;
        if (!line_start_from(handle, nominal, size, window, start, before)) return false;
        if (start >= size) break;
        current.length = start - current.offset;
        parts.push_back(current);
        current = input_part{.before = before, .offset = start};
    }
    current.length = size - current.offset;
    parts.push_back(current);
    return true;
}

// A worker: its engine, prefilter state, block storage and sink. Every worker reads the one
// handle the file was opened on, each at its part's offset, so that all of them search the
// same file whatever happens to its name meanwhile.
class part_worker {
  public:
    part_worker(const file_search_setup& setup, part_order& order, int handle)
        : setup_(setup), handle_(handle), finder_(setup.finder), sink_(order) {
        share_matching(setup.engine, engine_);
    }
    part_worker(const part_worker&) = delete;
    part_worker& operator=(const part_worker&) = delete;

    void run(const std::vector<input_part>& parts, std::atomic<std::size_t>& next_part,
             const part_replay& replay) {
        for (std::size_t i = next_part++; i < parts.size(); i = next_part++) {
            sink_.begin(i);
            scan_outcome outcome;
            if (!replay.input_ended() && !write_failed()) {
                scan_context ctx{setup_.request, engine_, finder_, sink_, buffers_};
                outcome = setup_.line_mode ? scan_lines(ctx, handle_, parts[i])
                                           : scan_blocks(ctx, handle_, parts[i]);
            }
            sink_.end(outcome);
        }
    }

  private:
    const file_search_setup& setup_;
    const int handle_;
    regex_engine engine_;
    literal_search finder_;
    scan_buffers buffers_;
    part_sink sink_;
};

}  // namespace

bool search_in_parts(const file_search_setup& setup, int handle, std::uint64_t size,
                     file_search_outcome& outcome) {
    std::vector<input_part> parts;
    if (!cut_into_parts(handle, size, setup.part_size, parts)) return false;
    part_replay replay(setup.request, setup.out);
    part_order order(replay, output_limits{});
    const std::size_t thread_count =
        std::min(parts.size(), static_cast<std::size_t>(std::max(setup.threads, 1)));
    std::vector<std::unique_ptr<part_worker>> workers;
    for (std::size_t i = 0; i < thread_count; ++i)
        workers.push_back(std::make_unique<part_worker>(setup, order, handle));
    std::atomic<std::size_t> next_part{0};
    worker_threads threads;
    for (const auto& w : workers) {
        if (!threads.start([&, w = w.get()] { w->run(parts, next_part, replay); })) break;
    }
    // Without a thread of its own, the parts are searched here, in order.
    if (threads.started() == 0) workers.front()->run(parts, next_part, replay);
    threads.join();
    outcome = replay.finish();
    return true;
}

}  // namespace sjgrep
