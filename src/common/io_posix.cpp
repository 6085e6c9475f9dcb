// POSIX implementation of the file services.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/faults.h"
#include "common/io.h"
#include "common/io_platform.h"
#include "common/wildcard.h"

namespace sjgrep {
namespace {

// A pipe on standard output takes 64 KiB at a time by default; with large writes the reader
// then wakes for every piece. Where the system lets a pipe grow (Linux), standard output's is
// widened once to 1 MiB, which halves the cost of passing large outputs on. A refusal changes
// nothing.
void widen_output_pipe(int handle) {
#ifdef F_SETPIPE_SZ
    static bool tried = false;
    if (tried || handle != STDOUT_HANDLE) return;
    tried = true;
    struct stat st;
    if (::fstat(handle, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(handle, F_SETPIPE_SZ, 1 << 20);
#else
    (void)handle;
#endif
}

// The reader of a pipe has gone. Whatever the disposition of SIGPIPE the run was started with,
// it ends as SIGPIPE ends it by default: at once, with no message.
[[noreturn]] void end_on_closed_pipe() {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);
}

bool write_all(int handle, const char* p, std::size_t n) {
    widen_output_pipe(handle);
    while (n > 0) {
        ssize_t w = ::write(handle, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) end_on_closed_pipe();
            note_write_failure();
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// With a standard handle closed, a descriptor opened would take its number (and, for a file, its
// text mode): it is moved above them, so that a file is always binary and standard output is
// never a file or directory opened for reading. Returns the descriptor, or -1 (with errno) when
// `fd` is -1 or cannot be moved.
int above_standard_handles(int fd) {
    if (fd < 0 || fd > STDERR_HANDLE) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_HANDLE + 1);
    const int why = errno;
    ::close(fd);
    errno = why;
    return moved;
}

// A standard handle that the program was started without is held by /dev/null, opened so that
// it cannot be used as that handle (read-only for output, write-only for input): its reads and
// writes fail with EBADF as on a closed handle, and no file opened while other threads write can
// take its number for a moment. Done once, before anything else runs.
const bool g_standard_handles_held = [] {
    for (int handle : {STDIN_HANDLE, STDOUT_HANDLE, STDERR_HANDLE}) {
        if (::fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
        const int fd = ::open("/dev/null", (handle == STDIN_HANDLE ? O_WRONLY : O_RDONLY));
        if (fd >= 0 && fd != handle) ::close(fd);
    }
    return true;
}();

// The descriptor that `directory` opens relative to.
int at_descriptor(int directory) {
    return directory == working_directory ? AT_FDCWD : directory;
}

// Opens with openat, again when a signal interrupts it.
int open_at(int directory, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(at_descriptor(directory), name, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return above_standard_handles(fd);
}

}  // namespace

int open_read(const char* path, std::uint64_t* size) {
    at_fault_point(fault_point::opening, -1, path);
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    fd = above_standard_handles(fd);
    if (fd < 0) return -1;
    struct stat st;
    const bool stated = ::fstat(fd, &st) == 0;
    if (!stated || S_ISDIR(st.st_mode)) {
        const int why = stated ? EISDIR : errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    if (size != nullptr)
        *size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : UINT64_MAX;
    at_fault_point(fault_point::opened, fd, path);
    return fd;
}

void close_handle(int handle) {
    if (handle > STDERR_HANDLE) ::close(handle);
}

namespace {

// Reads until `count` bytes are stored, the input ends or a read fails: from `offset` when one
// is given (without moving the handle's position), and, when `while_ready`, no further than the
// bytes that can be had without waiting once the first has come.
read_result read_into(int handle, char* p, std::size_t count, const std::uint64_t* offset,
                      bool while_ready) {
    read_result got;
    while (got.count < count) {
        if (while_ready && got.count > 0) {
            pollfd ready{handle, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0 || (ready.revents & (POLLIN | POLLHUP)) == 0) break;
        }
        ssize_t r;
        if (offset != nullptr) {
            const auto at = static_cast<off_t>(*offset + got.count);
            if (at < 0) {
                got.error = EOVERFLOW;
                break;
            }
            r = ::pread(handle, p + got.count, count - got.count, at);
        } else {
            r = ::read(handle, p + got.count, count - got.count);
        }
        if (r < 0) {
            if (errno == EINTR) continue;
            got.error = errno;
            break;
        }
        if (r == 0) break;
        got.count += static_cast<std::size_t>(r);
    }
    return got;
}

}  // namespace

read_result read_handle(int handle, void* dst, std::size_t count) {
    return read_into(handle, static_cast<char*>(dst), count, nullptr, false);
}

read_result read_ready(int handle, void* dst, std::size_t count) {
    return read_into(handle, static_cast<char*>(dst), count, nullptr, true);
}

read_result read_at(int handle, void* dst, std::size_t count, std::uint64_t offset) {
    return read_into(handle, static_cast<char*>(dst), count, &offset, false);
}

bool write_exact(int handle, const void* src, std::size_t count) {
    return write_all(handle, static_cast<const char*>(src), count);
}

namespace {

std::size_t page_size() {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// The view this thread reads, for the bus-error handler: a read of a page that the file no
// longer has is given a page of zeros and noted, so that the search of that input ends with a
// message instead of the program ending.
struct view_in_use {
    const std::uint8_t* from = nullptr;
    const std::uint8_t* to = nullptr;
    volatile sig_atomic_t faulted = 0;
    // Where the bytes start that a release put off has not let go yet; SIZE_MAX when none.
    std::size_t unreleased = SIZE_MAX;
};
thread_local view_in_use t_view;

// The views that the threads of the process read at the moment.
std::atomic<int> g_views_read{0};

// Letting the pages of a mapping go flushes their translations on every processor that runs a
// thread of the process, which stops them all: while several threads read views at once, the
// pages are let go in batches of this size, rather than after every block.
constexpr std::size_t shared_release_batch = 64 << 20;

void on_bus_error(int, siginfo_t* info, void*) {
    const auto* at = static_cast<const std::uint8_t*>(info->si_addr);
    if (t_view.from == nullptr || at < t_view.from || at >= t_view.to) {
        // Not a read of this thread's view: the fault is the program's, and ends it.
        ::signal(SIGBUS, SIG_DFL);
        return;
    }
    const auto page = reinterpret_cast<std::uintptr_t>(at) & ~(page_size() - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), page_size(), PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) ::signal(SIGBUS, SIG_DFL);
    t_view.faulted = 1;
}

void catch_bus_errors() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, nullptr);
    });
}

}  // namespace

bool map_file(int handle, std::uint64_t offset, std::size_t size, file_view& view) {
    if (size == 0 || t_view.from != nullptr) return false;
    const std::uint64_t start = offset / page_size() * page_size();
    const std::size_t lead = static_cast<std::size_t>(offset - start);
    if (start > static_cast<std::uint64_t>(INT64_MAX) || size > SIZE_MAX - lead) return false;
    catch_bus_errors();
    void* mapping =
        ::mmap(nullptr, size + lead, PROT_READ, MAP_PRIVATE, handle, static_cast<off_t>(start));
    if (mapping == MAP_FAILED) return false;
    const auto* data = static_cast<const std::uint8_t*>(mapping) + lead;
    view = {data, size, offset, mapping, size + lead};
    t_view.from = data;
    t_view.to = data + size;
    t_view.faulted = 0;
    t_view.unreleased = SIZE_MAX;
    g_views_read.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool view_is_stale(int handle, const file_view& view) {
    if (t_view.faulted != 0) return true;
    struct stat st;
    return ::fstat(handle, &st) == 0 &&
           static_cast<std::uint64_t>(st.st_size) < view.offset + view.size;
}

void release_view_range(const file_view& view, std::size_t from, std::size_t to) {
    from = std::min(from, t_view.unreleased);
    if (g_views_read.load(std::memory_order_relaxed) > 1 && to - from < shared_release_batch) {
        t_view.unreleased = from;
        return;
    }
    t_view.unreleased = SIZE_MAX;
    // Whole pages only, so that no byte of the view outside [from, to) is let go.
    const auto address = reinterpret_cast<std::uintptr_t>(view.data);
    const std::uintptr_t first = (address + from + page_size() - 1) & ~(page_size() - 1);
    const std::uintptr_t last = (address + to) & ~(page_size() - 1);
    if (first >= last) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void ready_view_range(const file_view& view, std::size_t from, std::size_t to) {
#ifdef MADV_POPULATE_READ
    const auto address = reinterpret_cast<std::uintptr_t>(view.data);
    const std::uintptr_t first = (address + from) & ~(page_size() - 1);
    if (first < address + to)
        ::madvise(reinterpret_cast<void*>(first), address + to - first, MADV_POPULATE_READ);
#else
    (void)view, (void)from, (void)to;
#endif
}

void unmap_file(file_view& view) {
    if (view.mapping != nullptr) {
        ::munmap(view.mapping, view.mapped);
        if (t_view.from == view.data) {
            t_view.from = nullptr;
            t_view.to = nullptr;
            t_view.faulted = 0;
            g_views_read.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    view = {};
}

bool is_terminal(int handle) {
    return ::isatty(handle) == 1;
}

// A terminal takes the escape sequences of colour as it is.
bool terminal_takes_colour(int) {
    return true;
}

path_info look_at(const char* path, bool follow_links) {
    return look_at(working_directory, path, follow_links);
}

namespace {

path_info info_of(const struct stat& st) {
    path_info info;
    info.device = static_cast<unsigned long long>(st.st_dev);
    info.node = static_cast<unsigned long long>(st.st_ino);
    info.size = static_cast<unsigned long long>(st.st_size);
    info.kind = S_ISREG(st.st_mode)   ? path_kind::file
                : S_ISDIR(st.st_mode) ? path_kind::directory
                : S_ISLNK(st.st_mode) ? path_kind::link
                                      : path_kind::other;
    return info;
}

#ifdef DT_UNKNOWN
// What a directory entry's type (d_type) says, where the system gives one, so that a walk needs
// no look at most entries.
path_kind kind_of_entry(unsigned char type) {
    switch (type) {
        case DT_REG:
            return path_kind::file;
        case DT_DIR:
            return path_kind::directory;
        case DT_LNK:
            return path_kind::link;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
            return path_kind::other;
        default:
            return path_kind::unknown;
    }
}
#endif

}  // namespace

path_info look_at_handle(int handle) {
    struct stat st;
    if (::fstat(handle, &st) != 0) return path_info{};
    return info_of(st);
}

path_info look_at(int directory, const char* name, bool follow_links) {
    struct stat st;
    const int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(at_descriptor(directory), name, &st, flags) != 0) return path_info{};
    return info_of(st);
}

namespace {

// Reads what `fd` is; when that fails, closes it and keeps the failure's errno.
bool stat_or_close(int fd, struct stat& st) {
    if (::fstat(fd, &st) == 0) return true;
    const int why = errno;
    ::close(fd);
    errno = why;
    return false;
}

}  // namespace

int open_directory(int parent, const char* name, bool follow_links, path_info& identity) {
    const int flags =
        O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
    const int fd = open_at(parent, name, flags);
    if (fd < 0) return -1;
    struct stat st;
    if (!stat_or_close(fd, st)) return -1;
    identity = info_of(st);
    return fd;
}

void close_directory(int directory) {
    if (directory > STDERR_HANDLE) ::close(directory);
}

namespace {

// An entry of a listing, unless it is "." or "..".
void add_entry(const char* name, path_kind kind, std::vector<directory_entry>& entries) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    entries.push_back(directory_entry{name, kind, false});
}

}  // namespace

#ifdef __linux__
// The entries are read from the directory's own descriptor, with no stream to open and close:
// a walk lists a directory for about every ten files it reads.
bool list_directory(int directory, std::vector<directory_entry>& entries) {
    alignas(dirent64) char buffer[32 << 10];
    for (;;) {
        const ssize_t got = ::getdents64(directory, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            add_entry(entry->d_name, kind_of_entry(entry->d_type), entries);
            at += entry->d_reclen;
        }
    }
}
#else
// The listing reads a descriptor of its own (which shares the directory's position), so that
// the directory's stays open for what is opened in it.
bool list_directory(int directory, std::vector<directory_entry>& entries) {
    const int fd = ::fcntl(directory, F_DUPFD_CLOEXEC, STDERR_HANDLE + 1);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
#ifdef DT_UNKNOWN
        add_entry(entry->d_name, kind_of_entry(entry->d_type), entries);
#else
        add_entry(entry->d_name, path_kind::unknown, entries);
#endif
    }
    const int why = errno;
    ::closedir(dir);
    errno = why;
    return why == 0;
}
#endif

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer (and that of a device from
// waiting on it); the kind is then told by the descriptor itself, so nothing that was swapped in
// after the listing is read. A regular file has O_NONBLOCK taken off again, for the systems
// on which it would change a read; Linux reads regular files alike either way, and is spared the
// call for every file of a walk.
int open_file_in(int directory, const char* name, std::uint64_t& size) {
    at_fault_point(fault_point::opening, directory == working_directory ? -1 : directory, name);
    const int fd = open_at(directory, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (!stat_or_close(fd, st)) return -1;
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return not_a_file;
    }
#ifndef __linux__
    ::fcntl(fd, F_SETFL, 0);
#endif
    size = static_cast<std::uint64_t>(st.st_size);
    at_fault_point(fault_point::opened, fd, name);
    return fd;
}

std::size_t descriptors_left() {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
    // The descriptors below the limit that are open, counted by one poll of them all (a closed
    // one answers POLLNVAL); past the first few thousand the limit is too large to matter.
    std::vector<pollfd> probes(std::min<std::size_t>(allowed, 4096));
    for (std::size_t fd = 0; fd < probes.size(); ++fd)
        probes[fd] = pollfd{static_cast<int>(fd), 0, 0};
    if (::poll(probes.data(), probes.size(), 0) < 0)
        return allowed > probes.size() ? allowed - probes.size() : 0;
    std::size_t open = 0;
    for (const pollfd& probe : probes)
        if ((probe.revents & POLLNVAL) == 0) ++open;
    return allowed - open;
}

// Names are bytes here, often UTF-8, at times CP932: they are matched as the one they are.
bool glob_matches(const char* pattern, const char* name) {
    return wildcard_matches(pattern, name, rules_for(pattern, name, false));
}

bool seek_handle(int handle, std::uint64_t offset) {
    const off_t to = static_cast<off_t>(offset);
    return to >= 0 && static_cast<std::uint64_t>(to) == offset &&
           ::lseek(handle, to, SEEK_SET) == to;
}

}  // namespace sjgrep
