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

// Bytes for the channel's three ways of writing, in the order they came, in one buffer whose
// room is kept when it is emptied (turn_order hands emptied holders on to later jobs).
class held_output {
  public:
    // group: the separator of a group of context lines, which the target writes or not as
    // the output before it in job order had a group.
    enum class stream { out, err, err_exact, group };

    void add(stream to, const char* bytes, std::size_t count);
    std::size_t size() const { return bytes_.size(); }
    // Writes every piece to `target` and empties the holder. False when standard output could
    // not be written.
    bool write_to(output_channel& target);
    void discard() {
        pieces_.clear();
        bytes_.clear();
    }

  private:
    struct piece {
        stream to;
        std::size_t at, length;  // in bytes_
    };
    std::vector<piece> pieces_;
    std::string bytes_;
};

struct output_limits {
    std::size_t per_job = 4 << 20;
    std::size_t ended = 8 << 20;
};

// The turns of numbered jobs at a target: the job whose turn it is writes to the target itself;
// a job that ends before its turn leaves what it holds (a Held, which knows its size() and how
// to write_to() the target), and the thread that ends the job before it writes that. Used for
// bytes (ordered_output) and for what the scanners report about the parts of one file.
template <class Held, class Target>
class turn_order {
  public:
    turn_order(Target& target, output_limits limits) : target_(target), limits_(limits) {}

    Target& target() { return target_; }
    const output_limits& limits() const { return limits_; }
    bool is_turn(std::uint64_t job) const { return next_.load(std::memory_order_acquire) == job; }
    // The search ended at `job` (-q has its selection): what the jobs after it hold or write is
    // dropped, as a search on one thread never makes it.
    void drop_after(std::uint64_t job) {
        std::uint64_t last = last_wanted_.load(std::memory_order_relaxed);
        while (job < last && !last_wanted_.compare_exchange_weak(last, job)) {
        }
    }
    bool wanted(std::uint64_t job) const {
        return job <= last_wanted_.load(std::memory_order_relaxed);
    }
    // Waits until every job before `job` is written.
    void wait_for_turn(std::uint64_t job) {
        std::unique_lock lock(mutex_);
        wait_in_lock(lock, job);
    }
    // The job has ended with `held` not yet written: written now when it is the job's turn
    // (with the ended jobs behind it that are waiting), else kept for its turn.
    void end_job(std::uint64_t job, Held& held) {
        std::unique_lock lock(mutex_);
        if (!is_turn(job)) {
            if (ended_size_ + held.size() <= limits_.ended) {
                ended_size_ += held.size();
                ended_.emplace(job, std::move(held));
                held = take_spare();
                return;
            }
            wait_in_lock(lock, job);
        }
        write_or_drop(job, held);
        std::uint64_t next = job + 1;
        for (auto waiting = ended_.find(next); waiting != ended_.end();
             waiting = ended_.find(next)) {
            ended_size_ -= waiting->second.size();
            write_or_drop(next, waiting->second);
            if (spares_.size() < max_spares) spares_.push_back(std::move(waiting->second));
            ended_.erase(waiting);
            ++next;
        }
        // Only now may the next job write: everything before it is out.
        next_.store(next, std::memory_order_release);
        const bool someone_waits = waiting_ > 0;
        lock.unlock();
        if (someone_waits) turn_came_[next % turn_slots].notify_all();
    }

  private:
    // Emptied holders of ended jobs, whose room a job's channel takes over: a run of many
    // jobs with output then allocates no new room for each (which, for room the allocator maps
    // and unmaps, costs every thread of the process).
    static constexpr std::size_t max_spares = 16;
    // A thread waiting for job j waits on slot j % turn_slots, so that the end of a job wakes
    // the thread whose turn comes (and the few that share its slot), not every waiting one.
    static constexpr std::size_t turn_slots = 64;
    void wait_in_lock(std::unique_lock<std::mutex>& lock, std::uint64_t job) {
        ++waiting_;
        turn_came_[job % turn_slots].wait(lock, [&] { return is_turn(job); });
        --waiting_;
    }
    void write_or_drop(std::uint64_t job, Held& held) {
        if (wanted(job)) {
            held.write_to(target_);
        } else {
            held.discard();
        }
    }
    Held take_spare() {
        if (spares_.empty()) return Held();
        Held spare = std::move(spares_.back());
        spares_.pop_back();
        return spare;
    }

    Target& target_;
    const output_limits limits_;
    std::vector<Held> spares_;
    std::mutex mutex_;
    std::condition_variable turn_came_[turn_slots];
    int waiting_ = 0;                     // threads in wait_in_lock
    std::atomic<std::uint64_t> next_{0};  // the job whose output goes straight to the target
    std::atomic<std::uint64_t> last_wanted_{UINT64_MAX};  // see drop_after
    std::map<std::uint64_t, Held> ended_;                 // ended before their turn
    std::size_t ended_size_ = 0;                          // what they hold
};

using ordered_output = turn_order<held_output, output_channel>;

// One thread's channel: begin(job), the job's writes, end(), then the next job.
class job_channel final : public output_channel {
  public:
    explicit job_channel(ordered_output& order) : order_(order) {}

    void begin(std::uint64_t job) { job_ = job; }
    void end() { order_.end_job(job_, held_); }
    // The search ends with this job: the output of the jobs after it is dropped.
    void end_search_here() { order_.drop_after(job_); }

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
    bool unwritable() const override { return order_.target().unwritable(); }
    bool separate_groups(std::string_view separator) override {
        return pass(held_output::stream::group, separator.data(), separator.size());
    }

  private:
    bool pass(held_output::stream to, const char* bytes, std::size_t count);

    ordered_output& order_;
    std::uint64_t job_ = 0;
    held_output held_;
};

}  // namespace sjgrep
