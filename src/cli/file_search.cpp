// The jobs of a search of files and the threads that run them (the walk that makes them is in
// walk.cpp).
//
// Bounds: on several threads at most job_queue::capacity jobs wait to be taken, and the output
// held is bounded by ordered_output.
#include "cli/file_search.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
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
#include "scan/block_reader.h"
#include "scan/converted_sink.h"
#include "scan/scan.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <immintrin.h>
#endif

namespace sjgrep {
namespace {

// Tells the processor that the thread spins on a value that another thread changes: it waits a
// little and leaves the core's resources to its sibling.
inline void pause_processor() {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// What a worker takes: a run of consecutive jobs, whose output is handed on in turn as one (so
// that a walk of many small files costs a turn per run rather than per file), or the parts of
// a large file that another worker met, to help with.
struct job_run {
    std::uint64_t number = 0;     // of the run, in the order of the output
    std::uint64_t first_job = 0;  // of its first job, counting every job made
    std::vector<search_job> jobs;
    std::shared_ptr<file_in_parts> parts;  // instead of jobs
    bool running = false;                  // a run of jobs was taken and not yet given back
};

// The jobs made by the walk and not yet taken, in a ring. The walk is the one thread that makes
// jobs, and on a tree of small files it is what the workers wait for: so it never takes the
// lock that the workers take jobs under, and it wakes a worker only when one sleeps and no
// other is being woken. Workers take runs of the jobs waiting, a share of them for each, and
// one that leaves jobs behind wakes the next sleeper. A worker that finds nothing looks again
// for a moment before it sleeps: a wake-up costs more than most files cost to search.
//
// A worker that meets a large file offers its parts here; the others take them before the next
// run of jobs. A worker holds no run while it helps, so that what it waits for (the turn of the
// file's run, when its output is over the limit) never waits for it. Workers end only once the
// queue is closed and empty and no run is left running, as a run may still offer parts.
class job_queue {
  public:
    static constexpr std::size_t capacity = 4096;  // jobs made and not taken, a power of two
    static constexpr std::size_t run_length = 32;  // the most jobs taken at once
    static constexpr std::size_t made_at_once = 16;

    explicit job_queue(std::size_t workers) : workers_(workers), ring_(capacity) {}

    // Adds a job; the jobs made are offered to the workers in runs of made_at_once, and at
    // close(). Waits while the ring is full.
    void push(search_job&& job) {
        if (made_ - taken_.load(std::memory_order_acquire) >= capacity) wait_for_room();
        ring_[made_ % capacity] = std::move(job);
        ++made_;
        if (made_ - offered_.load(std::memory_order_relaxed) >= made_at_once) offer();
    }
    // No more jobs come.
    void close() {
        offer();
        closed_.store(true);
        wake_all();
    }
    // Whether at least half the workers wait for work: the parts of a large file then go to
    // at least twice the threads that search it whole. With fewer the parts measure no better
    // than whole files, each read through its mapping.
    bool half_idle() const {
        return 2 * static_cast<std::size_t>(idle_.load(std::memory_order_relaxed)) >= workers_;
    }
    void offer_parts(std::shared_ptr<file_in_parts> parts) {
        {
            std::lock_guard lock(take_mutex_);
            offered_parts_.push_back(std::move(parts));
            part_offers_.store(offered_parts_.size());
        }
        wake_one();
    }

    // Gives back the run taken before, if any; waits for work and takes it: parts to help
    // with, else a run of jobs. False when no work is left.
    bool pop(job_run& run) {
        std::unique_lock lock(take_mutex_);
        run.parts.reset();
        if (run.running) {
            run.running = false;
            if (runs_running_.fetch_sub(1) == 1 && closed_.load()) {
                lock.unlock();
                wake_all();
                lock.lock();
            }
        }
        std::uint64_t offered = 0;
        for (;;) {
            drop_parts_taken();
            if (!offered_parts_.empty()) {
                run.parts = offered_parts_.front();
                lock.unlock();
                wake_one();
                return true;
            }
            offered = offered_.load(std::memory_order_acquire);
            if (offered != taken_here_) break;
            if (all_done()) return false;
            lock.unlock();
            wait_for_work();
            lock.lock();
        }
        const std::uint64_t waiting = offered - taken_here_;
        const auto share =
            static_cast<std::size_t>(std::clamp<std::uint64_t>(waiting / workers_, 1, run_length));
        run.jobs.clear();
        for (std::size_t i = 0; i < share; ++i)
            run.jobs.push_back(std::move(ring_[(taken_here_ + i) % capacity]));
        run.number = runs_taken_++;
        run.first_job = taken_here_;
        run.running = true;
        runs_running_.fetch_add(1);
        taken_here_ += share;
        taken_.store(taken_here_);
        lock.unlock();
        if (share < waiting) wake_one();
        if (maker_waits_.load()) {
            std::lock_guard sleep(sleep_mutex_);
            room_.notify_one();
        }
        return true;
    }

  private:
    bool has_jobs() const {
        return offered_.load(std::memory_order_acquire) != taken_.load(std::memory_order_acquire);
    }
    bool all_done() const {
        return closed_.load() && !has_jobs() && runs_running_.load() == 0 &&
               part_offers_.load() == 0;
    }
    bool has_work() const { return has_jobs() || part_offers_.load() > 0 || all_done(); }
    // In the take lock.
    void drop_parts_taken() {
        std::erase_if(offered_parts_, [](const auto& parts) { return !parts->parts_left(); });
        part_offers_.store(offered_parts_.size());
    }
    void offer() {
        offered_.store(made_);
        wake_one();
    }
    // Wakes a sleeper unless every sleeper is being woken already. A sleeper counts itself
    // before it looks for work, and work is offered before the sleepers are counted here, so
    // that either it sees the work or it is seen.
    void wake_one() {
        if (sleepers_.load() == 0) return;
        std::lock_guard lock(sleep_mutex_);
        if (sleepers_.load() <= waking_) return;
        ++waking_;
        work_.notify_one();
    }
    void wake_all() {
        std::lock_guard lock(sleep_mutex_);
        work_.notify_all();
    }
    void wait_for_work() {
        idle_.fetch_add(1);
        look_for_a_moment();
        std::unique_lock lock(sleep_mutex_);
        sleepers_.fetch_add(1);
        while (!has_work()) {
            work_.wait(lock);
            // Whoever wakes takes a wake-up off the count, so that one woken for work that
            // was gone when it looked does not keep the others asleep.
            if (waking_ > 0) --waking_;
        }
        sleepers_.fetch_sub(1);
        idle_.fetch_sub(1);
    }
    // Spins on the processor for a few microseconds, about what a wake-up costs, while no work
    // is offered. It does not give the processor up (a yield on a loaded machine can keep the
    // thread off it for milliseconds), and it is short enough to cost little when no work comes.
    void look_for_a_moment() const {
        constexpr auto moment = std::chrono::microseconds(30);
        const auto until = std::chrono::steady_clock::now() + moment;
        while (!has_work()) {
            for (int i = 0; i < 16; ++i)
                pause_processor();
            if (std::chrono::steady_clock::now() >= until) return;
        }
    }
    // The walk waits until a worker has taken jobs, which wakes it.
    void wait_for_room() {
        std::unique_lock lock(sleep_mutex_);
        maker_waits_.store(true);
        room_.wait(lock, [&] { return made_ - taken_.load() < capacity; });
        maker_waits_.store(false);
    }

    const std::size_t workers_;
    std::vector<search_job> ring_;
    std::uint64_t made_ = 0;                 // by the walk, which alone reads it
    std::atomic<std::uint64_t> offered_{0};  // jobs that workers may take
    std::atomic<std::uint64_t> taken_{0};
    std::atomic<bool> closed_{false};
    std::atomic<std::size_t> runs_running_{0};
    std::atomic<std::size_t> part_offers_{0};
    std::mutex take_mutex_;  // held by a worker taking work, guards what follows
    std::uint64_t taken_here_ = 0;
    std::uint64_t runs_taken_ = 0;
    std::vector<std::shared_ptr<file_in_parts>> offered_parts_;
    std::mutex sleep_mutex_;        // held by a thread going to sleep, and by its waker
    std::condition_variable work_;  // work was offered, or none is left
    std::condition_variable room_;  // the full ring has room again
    std::atomic<int> idle_{0};      // workers waiting for work
    std::atomic<int> sleepers_{0};  // of them, those asleep
    int waking_ = 0;                // sleepers woken that have not yet woken up, in the sleep lock
    std::atomic<bool> maker_waits_{false};
};

// What runs jobs on one thread: the run's request, an engine whose matcher memory is the
// thread's, the thread's prefilter state and printer, and what its jobs gave the exit status.
// A worker of a search on several threads has the queue too, to offer the parts of a large
// file to the other workers.
struct searcher {
    const file_search_setup& setup;
    regex_engine& engine;
    literal_search finder;
    printer& out;
    file_search_outcome outcome;
    scan_buffers buffers;
    job_queue* queue = nullptr;
};

void add_outcome(file_search_outcome& to, const file_search_outcome& from) {
    to.selected = to.selected || from.selected;
    to.matched = to.matched || from.matched;
    to.error_written = to.error_written || from.error_written;
}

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
    add_outcome(s.outcome, {outcome.selected, outcome.matched, outcome.failed});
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

// Whether the first bytes of the file open on `handle` hold a NUL byte (or cannot be read).
bool starts_binary(int handle) {
    std::vector<std::uint8_t> probe(binary_probe_size);
    const read_result got = read_at(handle, probe.data(), probe.size(), 0);
    return got.error != 0 || std::memchr(probe.data(), '\0', got.count) != nullptr;
}

// Searches a regular file of `size` bytes open on `handle`. On a worker of a search of many
// files, one of part_threshold bytes or more is cut into parts when half the workers wait for
// work, and they help with its parts; else the file is scanned whole (a whole file is read
// through a mapping, which costs less than the reads of its parts when few help). A file
// that a walk would pass over as binary is left to the whole scan, which passes it over.
// Returns false when the search ends.
bool scan_file(searcher& s, int handle, std::uint64_t size, bool skip_binary) {
    const run_config& config = s.setup.config;
    const bool cut = s.queue != nullptr && size != UINT64_MAX && size >= s.setup.part_threshold &&
                     s.queue->half_idle() && parts_pay(config) && can_be_cut(config) &&
                     !(skip_binary && starts_binary(handle)) && is_shift_jis_file(config, handle);
    const std::shared_ptr<file_in_parts> parts =
        cut ? cut_into_parts(s.setup, s.out, handle, size) : nullptr;
    if (parts == nullptr) return scan_input(s, handle, part_of_file(size, skip_binary));
    s.queue->offer_parts(parts);
    part_searcher mine{s.engine, s.finder, s.buffers};
    parts->take_parts(mine);
    const file_search_outcome outcome = parts->finish();
    add_outcome(s.outcome, outcome);
    return !s.out.unwritable() && !(config.quiet && outcome.selected);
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
    const bool writable = passed_over_as_output(s, handle)
                              ? !s.out.unwritable()
                              : scan_file(s, handle, size, !s.setup.config.search_binary);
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
    const bool writable =
        passed_over_as_output(s, handle) ? !s.out.unwritable() : scan_file(s, handle, size, false);
    close_handle(handle);
    return writable;
}

// Lowers `value` to `to` unless it is lower already.
void lower_to(std::atomic<std::uint64_t>& value, std::uint64_t to) {
    std::uint64_t now = value.load(std::memory_order_relaxed);
    while (to < now && !value.compare_exchange_weak(now, to, std::memory_order_relaxed)) {
    }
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

// A worker's printer, engine and channel, alive for the worker's thread.
class worker {
  public:
    worker(const file_search_setup& setup, ordered_output& order, job_queue& queue)
        : channel_(order), out_(channel_), s_{setup, engine_, setup.finder, out_, {}, {}, &queue} {
        out_.set_format(setup.format);
        out_.set_replacement(setup.replacement);
        share_matching(setup.engine, engine_);
    }

    // Runs jobs until the queue is closed and empty. A matcher failure on one thread (its
    // re_error code) is passed to the others through `matcher_error`, so that, as on one
    // thread, no later input selects a line after it.
    // Once a job ends the search (-q has its selection, or output can no longer be written),
    // `ended_at` holds its number (the lowest, when several do), and the jobs after it are
    // ended unrun: those before it run, as they do on one thread.
    void run(job_queue& queue, std::atomic<int>& matcher_error,
             std::atomic<std::uint64_t>& ended_at) {
        job_run run;
        part_searcher for_parts{engine_, s_.finder, s_.buffers};
        while (queue.pop(run)) {
            if (run.parts != nullptr) {
                run.parts->take_parts(for_parts);
                continue;
            }
            channel_.begin(run.number);
            for (std::size_t i = 0; i < run.jobs.size(); ++i) {
                const std::uint64_t job = run.first_job + i;
                if (job > ended_at.load(std::memory_order_relaxed) || out_.unwritable()) break;
                const int earlier = matcher_error.load(std::memory_order_relaxed);
                if (earlier != 0) engine_.re_error = static_cast<std::int16_t>(earlier);
                if (!run_job(s_, run.jobs[i])) {
                    channel_.end_search_here();
                    lower_to(ended_at, job);
                }
                out_.write_pending();
                if (engine_.re_error != 0)
                    matcher_error.store(engine_.re_error, std::memory_order_relaxed);
            }
            channel_.end();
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

// Under -q the first selection ends the run, and a run that selects a line mostly does so in
// its first files: those are searched on the calling thread for a moment before any thread is
// started, which would otherwise take most of such a run.
constexpr auto quiet_search_here = std::chrono::milliseconds(1);

// The threads are as many as the descriptors that the process may open allow. They start with
// the first job handed on; if none can be started, the calling thread searches alone.
file_search_outcome search_on_threads(const file_search_setup& setup, const descriptor_plan& plan,
                                      searcher& here) {
    ordered_output order(setup.channel, output_limits{});
    std::atomic<int> matcher_error{setup.engine.re_error};
    std::atomic<std::uint64_t> ended_at{UINT64_MAX};
    job_queue queue(static_cast<std::size_t>(plan.threads));
    std::vector<std::unique_ptr<worker>> workers;
    worker_threads threads;
    bool started = false;
    const auto start_workers = [&] {
        started = true;
        here.out.write_pending();  // what the jobs searched here wrote comes first
        for (int i = 0; i < plan.threads; ++i)
            workers.push_back(std::make_unique<worker>(setup, order, queue));
        for (const auto& w : workers) {
            if (!threads.start([&queue, &matcher_error, &ended_at, w = w.get()] {
                    w->run(queue, matcher_error, ended_at);
                }))
                break;
        }
        workers.resize(threads.started());
    };
    const auto search_here_until =
        std::chrono::steady_clock::now() +
        (setup.config.quiet ? quiet_search_here : std::chrono::milliseconds(0));
    make_jobs(setup.config, plan.directories, [&](search_job&& job) {
        if (!started && std::chrono::steady_clock::now() >= search_here_until) start_workers();
        if (!started || threads.started() == 0) return run_job(here, job);
        queue.push(std::move(job));
        return ended_at.load(std::memory_order_relaxed) == UINT64_MAX;
    });
    queue.close();
    threads.join();
    file_search_outcome outcome = here.outcome;
    for (const auto& w : workers)
        add_outcome(outcome, w->outcome());
    return outcome;
}

}  // namespace

file_search_outcome search_files(const file_search_setup& setup) {
    searcher s{setup, setup.engine, setup.finder, setup.out, {}, {}};
    if (setup.config.file_list.empty()) {
        const char* label = setup.config.stdin_label;
        if (setup.config.grep_style || setup.config.names_forced)
            s.out.begin_input(label != nullptr ? label : "(standard input)");
        if (!passed_over_as_output(s, STDIN_HANDLE))
            scan_input(s, STDIN_HANDLE, input_part{.before = setup.config.line_end_before});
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

namespace {

bool has_large_file(const run_config& config, std::uint64_t part_threshold) {
    return std::any_of(config.file_list.begin(), config.file_list.end(), [&](const char* name) {
        const path_info info = look_at(name, true);
        return info.kind == path_kind::file && info.size >= part_threshold;
    });
}

}  // namespace

int default_threads(const run_config& config, std::uint64_t part_threshold) {
    std::size_t threads = core_count();
    if (is_single_file(config)) {
        if (!parts_pay(config)) return 1;
        const path_info info = look_at(config.file_list.front(), true);
        const bool large = info.kind == path_kind::file && info.size >= part_threshold;
        return large ? static_cast<int>(threads) : 1;
    }
    if (config.file_list.size() < 2 && !config.walks_directory) return 1;
    // Without a walk the files are known: no more threads than files, unless one of them is
    // large enough to be searched in parts, which the threads left over help with.
    if (!config.walks_directory && config.file_list.size() < threads &&
        !(parts_pay(config) && can_be_cut(config) && has_large_file(config, part_threshold)))
        threads = config.file_list.size();
    return static_cast<int>(threads);
}

}  // namespace sjgrep
