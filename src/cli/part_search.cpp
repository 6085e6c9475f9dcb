// The parts of a large file, the records of what their scans report, and the replay of those
// records into the run's printer in file order.
#include "cli/part_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/ordered_output.h"
#include "cli/worker_threads.h"
#include "common/io.h"
#include "scan/scan.h"

namespace sjgrep {
namespace {

// The findings of scan_sink, as a part's record keeps them.
enum class finding : std::uint8_t {
    selected,
    selected_lines,
    passed,
    failure,
};

// Where the parts' findings go, in file order: the run's printer (or a test's sink), with what
// a scan of the whole input would have kept across the parts: the line numbers counted on from the
// parts before, the counts of all parts together. Only the thread whose part has its turn calls it.
class part_replay final : public scan_sink {
  public:
    explicit part_replay(scan_sink& out) : out_(out) {}

    // Every part's findings start with begin_part and end with end_part.
    void begin_part() { taking_ = !input_ended_; }
    void end_part() {
        if (!taking_) return;
        line_base_ += part_counts_.lines_read;
        counts_.selected += part_counts_.selected;
        counts_.lines_read += part_counts_.lines_read;
        part_counts_ = {};
    }
    // After the last part: the end of the whole input.
    file_search_outcome finish() {
        if (!unwritable_) {
            out_.end_input(counts_);
            out_.end_of_block();
        }
        return outcome_;
    }
    // Read by the parts still running, to stop early.
    bool input_ended() const { return input_ended_shared_.load(std::memory_order_relaxed); }
    // What a part's scan gave the exit status.
    void take_outcome(const scan_outcome& outcome) {
        if (!taking_) return;
        outcome_.selected = outcome_.selected || outcome.selected;
        outcome_.matched = outcome_.matched || outcome.matched;
        outcome_.error_written = outcome_.error_written || outcome.failed;
    }

    sink_step selected(const found_line& line) override {
        if (!accepting()) return sink_step::done;
        found_line numbered = line;
        numbered.number += line_base_;
        return take(out_.selected(numbered));
    }
    sink_step selected_lines(const std::uint8_t* from, const std::uint8_t* to,
                             std::uint64_t first_number) override {
        if (!accepting()) return sink_step::done;
        return take(out_.selected_lines(from, to, line_base_ + first_number));
    }
    sink_step passed(const std::uint8_t* from, const std::uint8_t* to,
                     std::uint64_t first_number) override {
        if (!accepting()) return sink_step::done;
        return take(out_.passed(from, to, line_base_ + first_number));
    }
    sink_step failure(scan_failure why, int error) override {
        if (!accepting()) return sink_step::done;
        return take(out_.failure(why, error));
    }
    void end_input(const input_counts& counts) override {
        if (taking_) part_counts_ = counts;
    }
    bool end_of_block() override { return !accepting() || out_.end_of_block(); }
    bool before_wait() override { return !accepting() || out_.before_wait(); }

  private:
    // Findings are taken from the parts before the end of the input, up to that end (a part
    // not yet at its turn goes on after a finding that the printer ends the input at).
    bool accepting() const { return taking_ && !input_ended_; }
    // A finding that ends the input ends it for the parts after it too.
    sink_step take(sink_step step) {
        if (step == sink_step::next) return step;
        if (step == sink_step::failed) outcome_.error_written = true;
        input_ended_ = true;
        if (step == sink_step::unwritable) unwritable_ = true;
        input_ended_shared_.store(true, std::memory_order_relaxed);
        return step;
    }

    scan_sink& out_;
    bool taking_ = false;       // the current part comes before the end of the input
    bool input_ended_ = false;  // a part ended the input early
    bool unwritable_ = false;
    std::uint64_t line_base_ = 0;  // lines of the parts before the current one (when numbered)
    input_counts part_counts_;     // of the current part
    input_counts counts_;          // of the parts before it
    file_search_outcome outcome_;
    std::atomic<bool> input_ended_shared_{false};
};

// What one part's scan found before its turn: the findings in a byte stream, each a finding
// byte and its operands (numbers as base-128 varints, bytes after their length), so that a
// short line costs a few bytes more than itself, not a structure.
class part_record {
  public:
    // With `areas_alone` only the areas are kept, one after another in place of the line (the
    // output of -m is its areas, and a line costs many times its areas).
    void add_line(const found_line& line, bool areas_alone) {
        add(finding::selected, line.number);
        if (areas_alone) {
            std::uint64_t length = 0;
            for (const match_area& a : line.areas)
                length += a.len;
            put_number(length);
            for (const match_area& a : line.areas)
                record_.append(reinterpret_cast<const char*>(a.pos), a.len);
        } else {
            put_bytes(line.start, line.end);
        }
        put_number(line.areas.size());
        std::uint64_t kept = 0;  // where the next area stands among the areas kept
        for (const match_area& a : line.areas) {
            // 0 for an area without a start, else 1 + its offset in what was kept.
            const std::uint64_t offset =
                areas_alone ? kept : static_cast<std::uint64_t>(a.pos - line.start);
            put_number(a.pos == nullptr ? 0 : 1 + offset);
            put_number(a.len);
            kept += a.len;
        }
    }
    void add_lines(finding what, const std::uint8_t* from, const std::uint8_t* to,
                   std::uint64_t first_number) {
        add(what, first_number);
        put_bytes(from, to);
    }
    void add_failure(scan_failure why, int error) {
        add(finding::failure, static_cast<std::uint64_t>(why));
        put_number(static_cast<std::uint64_t>(error));
    }
    void end(const scan_outcome& outcome, const input_counts& counts) {
        ended_ = true;
        outcome_ = outcome;
        counts_ = counts;
    }
    std::size_t size() const { return record_.size(); }
    void discard() { record_.clear(); }

    // Replays the findings into `target` (starting the part there the first time) and empties
    // the record, letting the printer write as its bytes gather; a record that has ended ends
    // the part there too.
    void write_to(part_replay& target) {
        if (!begun_) target.begin_part();
        begun_ = true;
        for (std::size_t at = 0; at < record_.size();)
            at = replay(at, target);
        record_.clear();
        if (!ended_) return;
        target.take_outcome(outcome_);
        target.end_input(counts_);
        target.end_part();
    }

  private:
    void add(finding what, std::uint64_t operand) {
        record_.push_back(static_cast<char>(what));
        put_number(operand);
    }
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

    // Replays the finding at `at`; returns where the next one starts.
    std::size_t replay(std::size_t at, part_replay& target) {
        const auto what = static_cast<finding>(record_[at++]);
        const std::uint64_t operand = get_number(at);
        const std::uint8_t* to = nullptr;
        switch (what) {
            case finding::selected: {
                const std::uint8_t* from = get_bytes(at, to);
                areas_.resize(static_cast<std::size_t>(get_number(at)));
                for (match_area& a : areas_) {
                    const std::uint64_t offset = get_number(at);
                    a.pos = offset == 0 ? nullptr : from + (offset - 1);
                    a.len = static_cast<std::size_t>(get_number(at));
                }
                target.selected(found_line{from, to, operand, areas_});
                break;
            }
            case finding::selected_lines: {
                const std::uint8_t* from = get_bytes(at, to);
                target.selected_lines(from, to, operand);
                break;
            }
            case finding::passed: {
                const std::uint8_t* from = get_bytes(at, to);
                target.passed(from, to, operand);
                break;
            }
            case finding::failure:
                target.failure(static_cast<scan_failure>(operand),
                               static_cast<int>(get_number(at)));
                break;
        }
        return at;
    }

    std::string record_;
    std::vector<match_area> areas_;  // room for one replayed line's areas
    bool begun_ = false;
    bool ended_ = false;
    scan_outcome outcome_;
    input_counts counts_;
};

using part_order = turn_order<part_record, part_replay>;

// A worker's sink: while an earlier part runs, what its part finds is recorded; once the
// part's turn has come, it goes straight to the replay. A record past its limit waits for the
// turn.
class part_sink final : public scan_sink {
  public:
    part_sink(part_order& order, bool areas_alone) : order_(order), areas_alone_(areas_alone) {}

    void begin(std::uint64_t part) {
        part_ = part;
        record_ = part_record();
        counts_ = {};
    }
    void end(const scan_outcome& outcome) {
        record_.end(outcome, counts_);
        order_.end_job(part_, record_);
    }

    sink_step selected(const found_line& line) override {
        if (at_turn()) return order_.target().selected(line);
        record_.add_line(line, areas_alone_);
        return mind_the_limit();
    }
    sink_step selected_lines(const std::uint8_t* from, const std::uint8_t* to,
                             std::uint64_t first_number) override {
        if (at_turn()) return order_.target().selected_lines(from, to, first_number);
        record_.add_lines(finding::selected_lines, from, to, first_number);
        return mind_the_limit();
    }
    sink_step passed(const std::uint8_t* from, const std::uint8_t* to,
                     std::uint64_t first_number) override {
        if (at_turn()) return order_.target().passed(from, to, first_number);
        record_.add_lines(finding::passed, from, to, first_number);
        return mind_the_limit();
    }
    sink_step failure(scan_failure why, int error) override {
        if (at_turn()) return order_.target().failure(why, error);
        record_.add_failure(why, error);
        return sink_step::failed;
    }
    // The counts go to the replay with the end of the part (end), in its turn.
    void end_input(const input_counts& counts) override { counts_ = counts; }
    bool end_of_block() override {
        if (at_turn()) return order_.target().end_of_block();
        return going_on() == sink_step::next;
    }
    // A part of a file never waits for its input.
    bool before_wait() override { return end_of_block(); }

  private:
    // Whether the part's turn has come; the first time, what was recorded goes first.
    bool at_turn() {
        if (!order_.is_turn(part_)) return false;
        record_.write_to(order_.target());
        return true;
    }
    sink_step mind_the_limit() {
        if (record_.size() <= order_.limits().per_job) return going_on();
        order_.wait_for_turn(part_);
        record_.write_to(order_.target());
        return order_.target().input_ended() ? sink_step::done : sink_step::next;
    }
    // A part that is not yet at its turn stops early once an earlier one has ended the input:
    // what it would find is not wanted.
    sink_step going_on() const {
        return order_.target().input_ended() ? sink_step::done : sink_step::next;
    }

    part_order& order_;
    const bool areas_alone_;  // the sink needs a selected line's areas alone
    std::uint64_t part_ = 0;
    part_record record_;
    input_counts counts_;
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

}  // namespace

// The parts are taken in file order by whichever thread asks next.
struct file_in_parts::state {
    state(const file_search_setup& setup, scan_sink& target, int handle,
          std::vector<input_part> parts)
        : setup(setup),
          handle(handle),
          parts(std::move(parts)),
          replay(target),
          order(replay, output_limits{}) {}

    const file_search_setup& setup;
    const int handle;
    const std::vector<input_part> parts;
    part_replay replay;
    part_order order;
    std::atomic<std::size_t> next_part{0};
    std::mutex mutex;
    std::condition_variable all_ended;
    std::size_t parts_ended = 0;
};

file_in_parts::file_in_parts(std::unique_ptr<state> parts) : state_(std::move(parts)) {}

file_in_parts::~file_in_parts() = default;

std::size_t file_in_parts::part_count() const {
    return state_->parts.size();
}

bool file_in_parts::parts_left() const {
    return state_->next_part.load(std::memory_order_relaxed) < state_->parts.size();
}

void file_in_parts::take_parts(part_searcher& searcher) {
    state& s = *state_;
    part_sink sink(s.order, s.setup.request.areas_alone);
    for (std::size_t i = s.next_part++; i < s.parts.size(); i = s.next_part++) {
        sink.begin(i);
        scan_outcome outcome;
        if (!s.replay.input_ended()) {
            scan_context ctx{s.setup.request, searcher.engine, searcher.finder, sink,
                             searcher.buffers};
            outcome = s.setup.line_mode ? scan_lines(ctx, s.handle, s.parts[i])
                                        : scan_blocks(ctx, s.handle, s.parts[i]);
        }
        sink.end(outcome);
        std::lock_guard lock(s.mutex);
        if (++s.parts_ended == s.parts.size()) s.all_ended.notify_all();
    }
}

file_search_outcome file_in_parts::finish() {
    state& s = *state_;
    std::unique_lock lock(s.mutex);
    s.all_ended.wait(lock, [&] { return s.parts_ended == s.parts.size(); });
    return s.replay.finish();
}

std::shared_ptr<file_in_parts> cut_into_parts(const file_search_setup& setup, scan_sink& target,
                                              int handle, std::uint64_t size) {
    std::vector<input_part> parts;
    if (!cut_into_parts(handle, size, setup.part_size, parts)) return nullptr;
    return std::make_shared<file_in_parts>(
        std::make_unique<file_in_parts::state>(setup, target, handle, std::move(parts)));
}

namespace {

// A thread started for the parts of a single file: its own matcher memory, prefilter state
// and block storage.
struct part_thread {
    explicit part_thread(const file_search_setup& setup) : finder(setup.finder) {
        share_matching(setup.engine, engine);
    }
    regex_engine engine;
    literal_search finder;
    scan_buffers buffers;
    part_searcher searcher{engine, finder, buffers};
};

}  // namespace

bool search_in_parts(const file_search_setup& setup, scan_sink& target, int handle,
                     std::uint64_t size, file_search_outcome& outcome) {
    const std::shared_ptr<file_in_parts> search = cut_into_parts(setup, target, handle, size);
    if (search == nullptr) return false;
    const std::size_t thread_count =
        std::min(search->part_count(), static_cast<std::size_t>(std::max(setup.threads, 1)));
    std::vector<std::unique_ptr<part_thread>> states;
    for (std::size_t i = 0; i < thread_count; ++i)
        states.push_back(std::make_unique<part_thread>(setup));
    worker_threads threads;
    for (const auto& state : states) {
        if (!threads.start([&, state = state.get()] { search->take_parts(state->searcher); }))
            break;
    }
    // Without a thread of its own, the parts are searched here, in order.
    if (threads.started() == 0) search->take_parts(states.front()->searcher);
    threads.join();
    outcome = search->finish();
    return true;
}

}  // namespace sjgrep
