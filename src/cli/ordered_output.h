// The output of jobs that run side by side, written in the order the jobs were numbered, so that
// a search on many threads writes the bytes that it writes on one.
//
// Each searching thread writes a job's output through its own job_channel. While an earlier job
// is still running, the channel holds the bytes (the pieces for standard output and standard
// error in the order they came); once every earlier job has been written, it is the job's turn
// and its bytes go straight to the target. A job that ends before its turn leaves its bytes with
// the ordered_output, and the thread that ends the job before it writes them.
//
// Bounds: a running job holds at most `per_job` bytes, past which its thread waits for its turn;
// the jobs that ended before their turn hold at most `ended` bytes together, past which a thread
// that ends a job waits for its turn too. The job whose turn it is never waits, so the run always
// moves on, and memory stays within per_job for each thread plus `ended`.
//
// Every job number from 0 on must be begun and ended exactly once, each by one thread: a number
// that is never ended holds back the output of every later one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/printer.h"

namespace sjgrep {

// Bytes for the channel's three ways of writing, in the order they came.
class held_output {
  public:
    enum class stream { out, err, err_exact };

    void add(stream to, const char* bytes, std::size_t count);
    std::size_t size() const { return size_; }
    // Writes every piece to `target` and empties the holder. False when standard output could
    // not be written.
    bool write_to(output_channel& target);

  private:
    struct piece {
        stream to;
        std::string bytes;
    };
    std::vector<piece> pieces_;
    std::size_t size_ = 0;
};

struct output_limits {
    std::size_t per_job = 4 << 20;
    std::size_t ended = 8 << 20;
};

class ordered_output {
  public:
    ordered_output(output_channel& target, output_limits limits)
        : target_(target), limits_(limits) {}

  private:
    friend class job_channel;

    bool is_turn(std::uint64_t job) const { return next_.load(std::memory_order_acquire) == job; }
    // Waits until every job before `job` is written.
    void wait_for_turn(std::uint64_t job);
    // The job has ended with `held` not yet written: written now when it is the job's turn (with
    // the ended jobs behind it that are waiting), else kept for its turn.
    void end_job(std::uint64_t job, held_output& held);

    output_channel& target_;
    const output_limits limits_;
    std::mutex mutex_;
    std::condition_variable turn_came_;
    std::atomic<std::uint64_t> next_{0};  // the job whose output goes straight to the target
    std::map<std::uint64_t, held_output> ended_;  // ended before their turn
    std::size_t ended_size_ = 0;                  // bytes they hold
};

// One thread's channel: begin(job), the job's writes, end(), then the next job.
class job_channel final : public output_channel {
  public:
    explicit job_channel(ordered_output& order) : order_(order) {}

    void begin(std::uint64_t job) { job_ = job; }
    void end() { order_.end_job(job_, held_); }

    // While the job's output is held, out() reports whether output has failed so far.
    bool out(const char* bytes, std::size_t count) override {
        return pass(held_output::stream::out, bytes, count);
    }
    void err(const char* bytes, std::size_t count) override {
        pass(held_output::stream::err, bytes, count);
    }
    void err_exact(const char* bytes, std::size_t count) override {
        pass(held_output::stream::err_exact, bytes, count);
    }

  private:
    bool pass(held_output::stream to, const char* bytes, std::size_t count);

    ordered_output& order_;
    std::uint64_t job_ = 0;
    held_output held_;
};

}  // namespace sjgrep
