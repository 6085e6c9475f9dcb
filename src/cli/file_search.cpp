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
#include "cli/worker_threads.h"
#include "common/io.h"
#include "scan/converted_sink.h"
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

// Runs the chosen scanner on one open input. Returns false when the search ends: output can no
// longer be written, or -q has its selection.
// Under --encoding the scanners' findings reach the printer in each input's own bytes.
bool scan_input(searcher& s, int handle, const input_part& part) {
    converted_sink in_source(s.out, s.buffers.conversion.lines);
    scan_sink& sink = s.setup.request.encoding == encoding_choice::sjis
                          ? static_cast<scan_sink&>(s.out)
                          : in_source;
    scan_context ctx{s.setup.request, s.engine, s.finder, sink, s.buffers};
    const scan_outcome outcome =
        s.setup.line_mode ? scan_lines(ctx, handle, part) : scan_blocks(ctx, handle, part);
    s.outcome.selected = s.outcome.selected || outcome.selected;
    s.outcome.matched = s.outcome.matched || outcome.matched;
    s.outcome.error_written = s.outcome.error_written || outcome.failed;
    // Under -q the first selection settles the exit status: nothing more is searched.
    return !outcome.unwritable && !(s.setup.config.quiet && outcome.selected);
}

// A message of the walk: "sjgrep: path: reason", LF-ended whatever the mode of standard error.
// Under -s in grep style (--no-messages) the messages about files that cannot be read are not
// written; they still make the exit status 2.
void write_walk_message(searcher& s, const std::string& path, const std::string& reason,
                        bool is_error) {
    if (!(is_error && s.setup.config.file_messages_hidden)) s.out.path_message(path, reason);
    if (is_error) s.outcome.error_written = true;
}

// A regular file is read as far as its size when it was opened: one read for a small file, and
// no read to find its end. One that says it is empty is read to its end all the same, as the
// files the system makes up on reading (/proc) say so.
input_part part_of_file(std::uint64_t size, bool skip_binary) {
    return input_part{size == 0 ? UINT64_MAX : size, line_end::none, skip_binary};
}

// Whether the input open on `handle` is `output`, the file that standard output writes to.
bool is_output_file(const path_info& output, int handle) {
    if (output.kind != path_kind::file) return false;
    const path_info input = look_at_handle(handle);
    return input.kind == path_kind::file && input.device == output.device &&
           input.node == output.node;
}

// An input that is the file standard output writes to is passed over with a message on
// standard error, which makes the exit status 2 (as the messages about files that cannot be
// read, it is not written under -s in grep style). True when it was.
bool passed_over_as_output(searcher& s, int handle) {
    if (!is_output_file(s.setup.output_file, handle)) return false;
    if (!s.setup.config.file_messages_hidden) s.out.input_message("input file is also the output");
    s.outcome.error_written = true;
    return true;
}

// A file of a walk whose first block holds a NUL byte is passed over, and so is what turns out
// to be no regular file when it is opened.
bool search_walked_file(searcher& s, const search_job& job) {
    const std::string& path = job.path;
    std::uint64_t size = 0;
    const int handle = open_walked_file(job, size);
    if (handle == not_a_file) return !s.out.unwritable();
    if (handle < 0) {
        write_walk_message(s, path, std::strerror(errno), true);
        return !s.out.unwritable();
    }
    s.out.begin_input(path.c_str());
    const bool writable =
        passed_over_as_output(s, handle)
            ? !s.out.unwritable()
            : scan_input(s, handle, part_of_file(size, !s.setup.config.search_binary));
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
            if (!s.setup.config.file_messages_hidden) s.out.input_message(std::strerror(errno));
            return true;
        }
        s.out.notice("--- No File ---\r\n");
        return !s.out.unwritable();
    }
    const bool writable = passed_over_as_output(s, handle)
                              ? !s.out.unwritable()
                              : scan_input(s, handle, part_of_file(size, false));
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
    return !s.out.unwritable();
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
        // One worker woken per job, at most all of them: a worker woken with nothing to take
        // costs a wake-up and a lock for nothing.
        for (std::size_t i = 0; i < std::min(jobs.size(), workers_); ++i)
            work_.notify_one();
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

    // Runs jobs until the queue is closed and empty. A matcher failure on one thread (its
    // re_error code) is passed to the others through `matcher_error`, so that, as on one
    // thread, no later input selects a line after it.
    // Once a job ends the search (-q has its selection, or output can no longer be written),
    // `ended` says so, and the jobs left are ended unrun.
    void run(job_queue& queue, std::atomic<int>& matcher_error, std::atomic<bool>& ended) {
        std::uint64_t first = 0;
        std::vector<search_job> jobs;
        while (queue.pop(first, jobs)) {
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                channel_.begin(first + i);
                if (!ended.load(std::memory_order_relaxed) && !out_.unwritable()) {
                    const int earlier = matcher_error.load(std::memory_order_relaxed);
                    if (earlier != 0) engine_.re_error = static_cast<std::int16_t>(earlier);
                    if (!run_job(s_, jobs[i])) {
                        channel_.end_search_here();
                        ended.store(true, std::memory_order_relaxed);
                    }
                    out_.write_pending();
                    if (engine_.re_error != 0)
                        matcher_error.store(engine_.re_error, std::memory_order_relaxed);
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

// A limit of selections per input (grep's -m) is kept by one scan of the whole input.
bool can_be_cut(const run_config& config) {
    return config.max_selected == UINT64_MAX;
}

// Under --encoding the parts of a file are searched only when its first block shows Shift-JIS
// (the reader takes every part of a file for Shift-JIS): another encoding is converted in one
// scan of the whole file.
bool is_shift_jis_file(const run_config& config, int handle) {
    if (config.encoding == encoding_choice::sjis) return true;
    std::vector<std::uint8_t> first(binary_probe_size);
    const read_result got = read_at(handle, first.data(), first.size(), 0);
    if (got.error != 0) return false;
    const text_form form = classify_text(config.encoding, first.data(), got.count, false);
    return form.encoding == text_encoding::sjis;
}

// A single file named that is large enough is searched in parts on the threads. False when the
// run is not such a search, or the file cannot be cut, which leaves it to the other paths.
bool search_large_file(searcher& s) {
    const run_config& config = s.setup.config;
    if (!is_single_file(config) || !parts_pay(config) || !can_be_cut(config)) return false;
    const char* name = config.file_list.front();
    std::uint64_t size = 0;
    const int handle = open_read(name, &size);
    if (handle < 0) return false;
    bool searched = false;
    // The output file is left to the path that passes it over.
    if (size != UINT64_MAX && size >= s.setup.part_threshold &&
        !is_output_file(s.setup.output_file, handle) && is_shift_jis_file(config, handle)) {
        s.out.begin_input(name);
        searched = search_in_parts(s.setup, s.out, handle, size, s.outcome);
    }
    close_handle(handle);
    return searched;
}

// The search on the calling thread alone: each job runs as it is made.
file_search_outcome search_here(searcher& s, std::size_t directories) {
    make_jobs(s.setup.config, directories, [&s](search_job&& job) { return run_job(s, job); });
    return s.outcome;
}

// The threads are as many as the descriptors that the process may open allow.
file_search_outcome search_on_threads(const file_search_setup& setup, const descriptor_plan& plan,
                                      searcher& here) {
    ordered_output order(setup.channel, output_limits{});
    std::atomic<int> matcher_error{setup.engine.re_error};
    std::atomic<bool> ended{false};
    std::vector<std::unique_ptr<worker>> workers;
    for (int i = 0; i < plan.threads; ++i)
        workers.push_back(std::make_unique<worker>(setup, order));
    job_queue queue(workers.size());
    worker_threads threads;
    for (const auto& w : workers) {
        if (!threads.start([&queue, &matcher_error, &ended, w = w.get()] {
                w->run(queue, matcher_error, ended);
            }))
            break;
    }
    if (threads.started() == 0) return search_here(here, plan.directories);
    workers.resize(threads.started());
    std::vector<search_job> made;
    make_jobs(setup.config, plan.directories, [&queue, &made, &ended](search_job&& job) {
        made.push_back(std::move(job));
        if (made.size() == job_queue::run_length) queue.push(made);
        return !ended.load(std::memory_order_relaxed);
    });
    if (!made.empty()) queue.push(made);
    queue.close();
    threads.join();
    file_search_outcome outcome;
    for (const auto& w : workers) {
        outcome.selected = outcome.selected || w->outcome().selected;
        outcome.matched = outcome.matched || w->outcome().matched;
        outcome.error_written = outcome.error_written || w->outcome().error_written;
    }
    return outcome;
}

}  // namespace

file_search_outcome search_files(const file_search_setup& setup) {
    searcher s{setup, setup.engine, setup.finder, setup.out, {}, {}};
    if (setup.config.file_list.empty()) {
        if (setup.config.grep_style || setup.config.names_forced)
            s.out.begin_input("(standard input)");
        if (!passed_over_as_output(s, STDIN_HANDLE)) scan_input(s, STDIN_HANDLE, input_part{});
        return s.outcome;
    }
    if (setup.threads > 1 && search_large_file(s)) return s.outcome;
    const descriptor_plan plan = plan_descriptors(setup.config, setup.threads);
    if (plan.threads > 1) return search_on_threads(setup, plan, s);
    return search_here(s, plan.directories);
}

namespace {

std::size_t core_count() {
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

path_info guarded_output(const run_config& config) {
    const bool writes_lines =
        !config.quiet && !config.list_only && !config.list_unselected && config.max_selected > 1;
    if (!writes_lines) return path_info{};
    const path_info output = look_at_handle(STDOUT_HANDLE);
    return output.kind == path_kind::file ? output : path_info{};
}

int threads_of_run(const run_config& config, std::uint64_t part_threshold) {
    if (config.threads <= 0) return default_threads(config, part_threshold);
    return static_cast<int>(std::min(static_cast<std::size_t>(config.threads), core_count()));
}

int default_threads(const run_config& config, std::uint64_t part_threshold) {
    std::size_t threads = core_count();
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
