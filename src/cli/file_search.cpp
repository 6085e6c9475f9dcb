// The jobs of a search of files, the walk that makes them, and the threads that run them.
//
// Bounds: the walk holds the names of one directory per level it is in; on several threads at
// most queue_capacity jobs wait to be taken, and the output held is bounded by ordered_output.
#include "cli/file_search.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/ordered_output.h"
#include "common/io.h"
#include "scan/scan.h"

namespace sjgrep {
namespace {

// One step of the search, in the order of the output.
struct search_job {
    enum class kind {
        named_file,    // a file named on the command line
        walked_file,   // a regular file met in a walk
        walk_message,  // "sjgrep: path: reason" about a path met in a walk
    };
    kind what = kind::named_file;
    std::string path;
    std::string reason;     // walk_message
    bool is_error = false;  // walk_message: it makes the exit status 2
};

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
bool scan_input(searcher& s, int handle) {
    scan_context ctx{s.setup.request, s.engine, s.finder, s.out, s.buffers};
    const scan_outcome outcome =
        s.setup.line_mode ? scan_lines(ctx, handle) : scan_blocks(ctx, handle);
    s.outcome.selected = s.outcome.selected || outcome.selected;
    s.outcome.error_written = s.outcome.error_written || outcome.failed;
    return !write_failed();
}

// A file of a walk holds binary data when its first block holds a NUL byte.
constexpr std::size_t binary_probe_size = 64 * 1024;

// The block is read into `room`, the scanners' block storage, which they fill afresh.
bool starts_binary(int handle, byte_storage& room) {
    room.reserve(binary_probe_size);
    const std::size_t got = read_file(handle, room.data(), binary_probe_size);
    return std::memchr(room.data(), '\0', got) != nullptr;
}

// A message of the walk: "sjgrep: path: reason", LF-ended whatever the mode of standard error.
void write_walk_message(searcher& s, const std::string& path, const std::string& reason,
                        bool is_error) {
    s.out.message_exact("sjgrep: " + path + ": " + reason + "\n");
    if (is_error) s.outcome.error_written = true;
}

bool search_walked_file(searcher& s, const std::string& path) {
    int handle = open_read(path.c_str());
    if (handle < 0) {
        write_walk_message(s, path, std::strerror(errno), true);
        return !write_failed();
    }
    set_binary_mode(handle, true);
    if (!s.setup.config.search_binary) {
        const bool binary = starts_binary(handle, s.buffers.block);
        if (binary || !rewind_handle(handle)) {
            close_handle(handle);
            return true;
        }
    }
    s.out.begin_input(path.c_str());
    const bool writable = scan_input(s, handle);
    close_handle(handle);
    return writable;
}

bool search_named_file(searcher& s, const char* name) {
    s.out.begin_input(name);
    int handle = open_read(name);
    if (handle < 0) {
        s.outcome.error_written = true;
        if (s.setup.config.grep_style) {
            s.out.message(std::string("sjgrep: ") + name + ": " + std::strerror(errno) + "\n");
            return true;
        }
        s.out.notice("--- No File ---\r\n");
        return !write_failed();
    }
    set_binary_mode(handle, true);
    const bool writable = scan_input(s, handle);
    close_handle(handle);
    return writable;
}

// Returns false when output can no longer be written.
bool run_job(searcher& s, const search_job& job) {
    switch (job.what) {
        case search_job::kind::named_file:
            return search_named_file(s, job.path.c_str());
        case search_job::kind::walked_file:
            return search_walked_file(s, job.path);
        case search_job::kind::walk_message:
            write_walk_message(s, job.path, job.reason, job.is_error);
            break;
    }
    return !write_failed();
}

// Where the jobs go, in their order; false from it ends the search.
using job_handler = std::function<bool(search_job&&)>;

// Whether a file met in a walk is searched by its base name: the last --include or --exclude
// that matches it decides; when none matches, it is searched unless the first is --include.
bool file_is_wanted(const run_config& config, const char* base) {
    bool wanted = config.file_filters.empty() || !config.file_filters.front().include;
    for (const name_filter& filter : config.file_filters) {
        if (glob_matches(filter.glob, base)) wanted = filter.include;
    }
    return wanted;
}

bool directory_is_excluded(const run_config& config, const char* base) {
    for (const char* glob : config.dir_excludes) {
        if (glob_matches(glob, base)) return true;
    }
    return false;
}

// The directories on the way down from a named one, to stop a loop of followed links.
using directory_chain = std::vector<path_info>;

bool on_chain(const directory_chain& chain, const path_info& info) {
    for (const path_info& seen : chain) {
        if (seen.device == info.device && seen.node == info.node) return true;
    }
    return false;
}

search_job walk_message_job(const std::string& path, std::string reason, bool is_error) {
    return search_job{search_job::kind::walk_message, path, std::move(reason), is_error};
}

// Walks one directory: `path` opens it, `prefix` is put before each entry's name to name it
// (empty for the "." that stands for no file named, else the path and one '/'). A directory's
// files come first, each in byte order of its name, then its subdirectories in the same order,
// each walked whole before the next: so a subdirectory's files follow all files of its parent.
// Symbolic links to files are searched; links to directories are walked only under --follow;
// FIFOs, devices and sockets are passed over. `depth` is the number of levels below the named
// directory. Returns false when the search ends.
bool walk_directory(const run_config& config, const job_handler& handle_job,
                    const std::string& path, const std::string& prefix, int depth,
                    directory_chain& chain) {
    std::vector<std::string> names;
    if (!list_directory(path.c_str(), names))
        return handle_job(walk_message_job(path, std::strerror(errno), true));
    std::sort(names.begin(), names.end());
    std::vector<std::string> subdirectories;
    for (const std::string& name : names) {
        std::string child = prefix + name;
        path_info info = look_at(child.c_str(), false);
        if (info.kind == path_kind::link) {
            info = look_at(child.c_str(), true);
            // A dangling link is passed over, as grep does.
            if (info.kind == path_kind::missing) continue;
            if (info.kind == path_kind::directory && !config.follow_links) continue;
        }
        if (info.kind == path_kind::missing) {
            if (!handle_job(walk_message_job(child, std::strerror(errno), true))) return false;
            continue;
        }
        if (info.kind == path_kind::directory) {
            subdirectories.push_back(name);
            continue;
        }
        if (info.kind != path_kind::file || !file_is_wanted(config, name.c_str())) continue;
        if (!handle_job(search_job{search_job::kind::walked_file, std::move(child), {}, false}))
            return false;
    }
    if (config.max_depth >= 0 && depth >= config.max_depth) return true;
    for (const std::string& name : subdirectories) {
        if (directory_is_excluded(config, name.c_str())) continue;
        const std::string child = prefix + name;
        const path_info info = look_at(child.c_str(), true);
        if (on_chain(chain, info)) {
            if (!handle_job(walk_message_job(child, "recursive directory loop", false)))
                return false;
            continue;
        }
        chain.push_back(info);
        const bool going_on =
            walk_directory(config, handle_job, child, child + "/", depth + 1, chain);
        chain.pop_back();
        if (!going_on) return false;
    }
    return true;
}

// Walks a directory named on the command line (or the "." of no file named).
bool walk_named_directory(const run_config& config, const job_handler& handle_job, const char* name,
                          const path_info& info) {
    std::string path = name;
    std::string prefix;
    if (!config.names_dot) prefix = path.empty() || path.back() == '/' ? path : path + "/";
    directory_chain chain{info};
    return walk_directory(config, handle_job, path, prefix, 0, chain);
}

// Every job of the files named, in order.
void make_jobs(const run_config& config, const job_handler& handle_job) {
    for (const char* name : config.file_list) {
        if (config.recursive) {
            const path_info info = look_at(name, true);
            if (info.kind == path_kind::directory) {
                if (!walk_named_directory(config, handle_job, name, info)) return;
                continue;
            }
        }
        if (!handle_job(search_job{search_job::kind::named_file, name, {}, false})) return;
    }
}

// The jobs made and not yet taken, numbered in the order they are taken (which is the order
// they were made).
class job_queue {
  public:
    static constexpr std::size_t capacity = 4096;

    // Waits while the queue is full.
    void push(search_job&& job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return jobs_.size() < capacity; });
        jobs_.push_back(std::move(job));
        lock.unlock();
        changed_.notify_all();
    }
    // Waits for a job; false when the queue is closed and empty.
    bool pop(std::uint64_t& number, search_job& job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !jobs_.empty() || closed_; });
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        number = taken_++;
        lock.unlock();
        changed_.notify_all();
        return true;
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<search_job> jobs_;
    std::uint64_t taken_ = 0;
    bool closed_ = false;
};

// A worker's engine: the run's switches and word table, a matcher memory of its own, and no
// arena (the records it matches are the run's).
void copy_matching_switches(const regex_engine& from, regex_engine& to) {
    to.dot_excludes_crlf = from.dot_excludes_crlf;
    to.no_anchor = from.no_anchor;
    std::memcpy(to.word_table, from.word_table, sizeof to.word_table);
}

// A worker's printer, engine and channel, alive for the worker's thread.
class worker {
  public:
    worker(const file_search_setup& setup, ordered_output& order)
        : channel_(order), out_(channel_), s_{setup, engine_, setup.finder, out_, {}, {}} {
        out_.set_format(setup.format);
        out_.set_replacement(setup.replacement);
        copy_matching_switches(setup.engine, engine_);
    }

    // Runs jobs until the queue is closed and empty. A matcher failure (no memory) on one
    // thread is passed to the others through `matcher_failed`, so that, as on one thread, no
    // later input selects a line after it.
    void run(job_queue& queue, std::atomic<bool>& matcher_failed) {
        std::uint64_t number = 0;
        search_job job;
        while (queue.pop(number, job)) {
            channel_.begin(number);
            // Once output has failed, the jobs left are ended unrun.
            if (!write_failed()) {
                if (matcher_failed.load(std::memory_order_relaxed)) engine_.re_error = RE_NO_ROOM;
                run_job(s_, job);
                out_.flush();
                if (engine_.re_error != 0) matcher_failed.store(true, std::memory_order_relaxed);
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

file_search_outcome search_on_threads(const file_search_setup& setup) {
    ordered_output order(setup.channel, output_limits{});
    job_queue queue;
    std::atomic<bool> matcher_failed{setup.engine.re_error != 0};
    std::vector<std::unique_ptr<worker>> workers;
    std::vector<std::thread> threads;
    for (int i = 0; i < setup.threads; ++i) {
        workers.push_back(std::make_unique<worker>(setup, order));
        threads.emplace_back(
            [&queue, &matcher_failed, w = workers.back().get()] { w->run(queue, matcher_failed); });
    }
    make_jobs(setup.config, [&queue](search_job&& job) {
        queue.push(std::move(job));
        return !write_failed();
    });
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
        scan_input(s, STDIN_HANDLE);
        return s.outcome;
    }
    if (setup.threads > 1) return search_on_threads(setup);
    make_jobs(setup.config, [&s](search_job&& job) { return run_job(s, job); });
    return s.outcome;
}

int default_threads(const run_config& config) {
    if (config.file_list.size() < 2 && !config.walks_directory) return 1;
    std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    // Without a walk the files are known: no more threads than files.
    if (!config.walks_directory) threads = std::min(threads, config.file_list.size());
    return static_cast<int>(threads);
}

}  // namespace sjgrep
