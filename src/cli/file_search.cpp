// The jobs of a search of files and the threads that run them (the walk that makes them is in
// walk.cpp).
//
// Bounds: on several threads at most queue_capacity jobs wait to be taken, and the output held
// is bounded by ordered_output.
#include "cli/file_search.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/ordered_output.h"
#include "cli/part_search.h"
#include "cli/walk.h"
#include "common/io.h"
#include "scan/scan.h"

namespace sjgrep {
namespace {

// What runs jobs on one thread: the run's request, an engine whose matcher memory is the
// thread's, the thread's prefilter state and printer, and what its jobs gave the exit status.
struct searcher {
    const file_search_setup& setup;
    regex_engine& engine;
    literal_search finder;
    printer& out;
    file_search_outcome outcome;
    scan_buffers buffers;
};

// Runs the chosen scanner on one open input. Returns false when output can no longer be
// written, which ends the search.
bool scan_input(searcher& s, int handle, const input_part& part) {
    scan_context ctx{s.setup.request, s.engine, s.finder, s.out, s.buffers};
    const scan_outcome outcome =
        s.setup.line_mode ? scan_lines(ctx, handle, part) : scan_blocks(ctx, handle, part);
    s.outcome.selected = s.outcome.selected || outcome.selected;
    s.outcome.error_written = s.outcome.error_written || outcome.failed;
    return !write_failed();
}

// A message of the walk: "sjgrep: path: reason", LF-ended whatever the mode of standard error.
void write_walk_message(searcher& s, const std::string& path, const std::string& reason,
                        bool is_error) {
    s.out.message_exact("sjgrep: " + path + ": " + reason + "\n");
    if (is_error) s.outcome.error_written = true;
}

// A regular file is read as far as its size when it was opened: one read for a small file, and
// no read to find its end. One that says it is empty is read to its end all the same, as the
// files the system makes up on reading (/proc) say so.
input_part part_of_file(std::uint64_t size, bool skip_binary) {
    return input_part{size == 0 ? UINT64_MAX : size, line_end::none, skip_binary};
}

// A file of a walk whose first block holds a NUL byte is passed over, and so is what turns out
// to be no regular file when it is opened.
bool search_walked_file(searcher& s, const search_job& job) {
    const std::string& path = job.path;
    std::uint64_t size = 0;
    const int handle = open_walked_file(job, size);
    if (handle == not_a_file) return !write_failed();
    if (handle < 0) {
        write_walk_message(s, path, std::strerror(errno), true);
        return !write_failed();
    }
    s.out.begin_input(path.c_str());
    const bool writable = scan_input(s, handle, part_of_file(size, !s.setup.config.search_binary));
    close_handle(handle);
    return writable;
}

bool search_named_file(searcher& s, const char* name) {
    s.out.begin_input(name);
    std::uint64_t size = 0;
    int handle = open_read(name, &size);
    if (handle < 0) {
        s.outcome.error_written = true;
        if (s.setup.config.grep_style) {
            s.out.message(std::string("sjgrep: ") + name + ": " + std::strerror(errno) + "\n");
            return true;
        }
        s.out.notice("--- No File ---\r\n");
        return !write_failed();
    }
    const bool writable = scan_input(s, handle, part_of_file(size, false));
    close_handle(handle);
    return writable;
}

// Returns false when output can no longer be written.
bool run_job(searcher& s, const search_job& job) {
    switch (job.what) {
        case search_job::kind::named_file:
            return search_named_file(s, job.path.c_str());
        case search_job::kind::walked_file:
            return search_walked_file(s, job);
        case search_job::kind::walk_message:
            write_walk_message(s, job.path, job.reason, job.is_error);
            break;
    }
    return !write_failed();
}

// The jobs made and not yet taken, numbered in the order they are taken (which is the order
// they were made). Jobs go in and out in runs, so that a walk of many small files costs a lock
// and a wake-up per run rather than per file.
class job_queue {
  public:
    static constexpr std::size_t capacity = 4096;
    static constexpr std::size_t run_length = 32;  // the most jobs made or taken at once

    explicit job_queue(std::size_t workers) : workers_(workers) {}

    // Waits while the queue is full.
    void push(std::vector<search_job>& jobs) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return jobs_.size() < capacity; });
        for (search_job& job : jobs)
            jobs_.push_back(std::move(job));
        lock.unlock();
        if (jobs.size() > 1) {
            work_.notify_all();
        } else {
            work_.notify_one();
        }
        jobs.clear();
    }
    // Waits for jobs and takes a share of those waiting; `first` is the number of the first.
    // False when the queue is closed and empty.
    bool pop(std::uint64_t& first, std::vector<search_job>& jobs) {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return !jobs_.empty() || closed_; });
        if (jobs_.empty()) return false;
        const std::size_t share = std::clamp<std::size_t>(jobs_.size() / workers_, 1, run_length);
        jobs.clear();
        for (std::size_t i = 0; i < share; ++i) {
            jobs.push_back(std::move(jobs_.front()));
            jobs_.pop_front();
        }
        first = taken_;
        taken_ += share;
        const bool had_no_room = jobs_.size() + share >= capacity;
        lock.unlock();
        if (had_no_room) room_.notify_one();
        return true;
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        work_.notify_all();
    }

  private:
    const std::size_t workers_;
    std::mutex mutex_;
    std::condition_variable work_;  // jobs were pushed, or the queue was closed
    std::condition_variable room_;  // a full queue has room again
    std::deque<search_job> jobs_;
    std::uint64_t taken_ = 0;
    bool closed_ = false;
};

// A worker's printer, engine and channel, alive for the worker's thread.
class worker {
  public:
    worker(const file_search_setup& setup, ordered_output& order)
        : channel_(order), out_(channel_), s_{setup, engine_, setup.finder, out_, {}, {}} {
        out_.set_format(setup.format);
        out_.set_replacement(setup.replacement);
        share_matching(setup.engine, engine_);
    }

    // Runs jobs until the queue is closed and empty. A matcher failure (no memory) on one
    // thread is passed to the others through `matcher_failed`, so that, as on one thread, no
    // later input selects a line after it.
    void run(job_queue& queue, std::atomic<bool>& matcher_failed) {
        std::uint64_t first = 0;
        std::vector<search_job> jobs;
        while (queue.pop(first, jobs)) {
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                channel_.begin(first + i);
                // Once output has failed, the jobs left are ended unrun.
                if (!write_failed()) {
                    if (matcher_failed.load(std::memory_order_relaxed))
                        engine_.re_error = RE_NO_ROOM;
                    run_job(s_, jobs[i]);
                    out_.write_pending();
                    if (engine_.re_error != 0)
                        matcher_failed.store(true, std::memory_order_relaxed);
                }
                channel_.end();
            }
        }
    }

    const file_search_outcome& outcome() const { return s_.outcome; }

  private:
    job_channel channel_;
    printer out_;
    regex_engine engine_;
    searcher s_;
};

bool is_single_file(const run_config& config) {
    return config.file_list.size() == 1 && !config.walks_directory;
}

// Substitution without -n writes every line of the input: the parts' reports would copy the
// whole file for one printer to write, which is slower than one thread.
bool parts_pay(const run_config& config) {
    return !(config.substitute && config.auto_print);
}

// A single file named that is large enough is searched in parts on the threads. False when the
// run is not such a search, or the file cannot be cut, which leaves it to the other paths.
bool search_large_file(searcher& s) {
    const run_config& config = s.setup.config;
    if (!is_single_file(config) || !parts_pay(config)) return false;
    const char* name = config.file_list.front();
    std::uint64_t size = 0;
    const int handle = open_read(name, &size);
    if (handle < 0) return false;
    bool searched = false;
    if (size != UINT64_MAX && size >= s.setup.part_threshold) {
        s.out.begin_input(name);
        searched = search_in_parts(s.setup, name, handle, size, s.outcome);
    }
    close_handle(handle);
    return searched;
}

file_search_outcome search_on_threads(const file_search_setup& setup, const descriptor_plan& plan) {
    ordered_output order(setup.channel, output_limits{});
    job_queue queue(static_cast<std::size_t>(plan.threads));
    std::atomic<bool> matcher_failed{setup.engine.re_error != 0};
    std::vector<std::unique_ptr<worker>> workers;
    std::vector<std::thread> threads;
    for (int i = 0; i < plan.threads; ++i) {
        workers.push_back(std::make_unique<worker>(setup, order));
        threads.emplace_back(
            [&queue, &matcher_failed, w = workers.back().get()] { w->run(queue, matcher_failed); });
    }
    std::vector<search_job> made;
    make_jobs(setup.config, plan.directories, [&queue, &made](search_job&& job) {
        made.push_back(std::move(job));
        if (made.size() == job_queue::run_length) queue.push(made);
        return !write_failed();
    });
    if (!made.empty()) queue.push(made);
    queue.close();
    file_search_outcome outcome;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        threads[i].join();
        outcome.selected = outcome.selected || workers[i]->outcome().selected;
        outcome.error_written = outcome.error_written || workers[i]->outcome().error_written;
    }
    return outcome;
}

}  // namespace

file_search_outcome search_files(const file_search_setup& setup) {
    searcher s{setup, setup.engine, setup.finder, setup.out, {}, {}};
    if (setup.config.file_list.empty()) {
        if (setup.config.grep_style) s.out.begin_input("(standard input)");
        scan_input(s, STDIN_HANDLE, input_part{});
        return s.outcome;
    }
    if (setup.threads > 1 && search_large_file(s)) return s.outcome;
    // The threads are as many as the descriptors that the process may open allow.
    const descriptor_plan plan = plan_descriptors(setup.config, setup.threads);
    if (plan.threads > 1) return search_on_threads(setup, plan);
    make_jobs(setup.config, plan.directories, [&s](search_job&& job) { return run_job(s, job); });
    return s.outcome;
}

int default_threads(const run_config& config, std::uint64_t part_threshold) {
    std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    if (is_single_file(config)) {
        if (!parts_pay(config)) return 1;
        const path_info info = look_at(config.file_list.front(), true);
        const bool large = info.kind == path_kind::file && info.size >= part_threshold;
        return large ? static_cast<int>(threads) : 1;
    }
    if (config.file_list.size() < 2 && !config.walks_directory) return 1;
    // Without a walk the files are known: no more threads than files.
    if (!config.walks_directory) threads = std::min(threads, config.file_list.size());
    return static_cast<int>(threads);
}

}  // namespace sjgrep
