// The program with the fault seam set: the environment variable SJGREP_FAULT names one change
// of the world, made at a known point of the search, so that end-to-end tests of a changing or
// failing system are deterministic. Fields are separated by '|':
//   truncate|PATH|N|SIZE   before the Nth block of an input that is PATH's file, PATH is cut to
//                          SIZE bytes
//   replace|PATH|OTHER     once PATH is opened, OTHER is renamed over it
//   fifo|PATH              before PATH's file is opened, it is replaced by a FIFO
//   pause|MS               each file opened is held for MS milliseconds first, so that the
//                          threads of a search hold many at once
//   read_error|PATH|N      the Nth block of an input that is PATH's file fails to read (EIO)
//   threads|N              every worker thread after the first N fails to start
//   storage|N              every growth of the block storage after the first N fails
// Built for the tests only; the program proper has no such variable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/driver.h"
#include "common/faults.h"

namespace {

struct fault_rule {
    std::string kind;
    std::vector<std::string> fields;
    dev_t device = 0;
    ino_t node = 0;
};

fault_rule g_rule;
std::atomic<long> g_count{0};
std::atomic<bool> g_done{false};

long number(std::size_t i) {
    return i < g_rule.fields.size() ? std::atol(g_rule.fields[i].c_str()) : 0;
}

const char* field(std::size_t i) {
    return i < g_rule.fields.size() ? g_rule.fields[i].c_str() : "";
}

// Whether the input on `handle` is the file that PATH named when the run started.
bool is_target(int handle) {
    struct stat st;
    return ::fstat(handle, &st) == 0 && st.st_dev == g_rule.device && st.st_ino == g_rule.node;
}

// Whether `path` (in the directory open on `directory`, or in the working directory for -1)
// names the file that PATH named when the run started.
bool names_target(int directory, const char* path) {
    struct stat st;
    return ::fstatat(directory < 0 ? AT_FDCWD : directory, path, &st, 0) == 0 &&
           st.st_dev == g_rule.device && st.st_ino == g_rule.node;
}

// Whether this is the Nth time the point is met (counted from 1), once only.
bool nth_time() {
    if (++g_count != number(1)) return false;
    return !g_done.exchange(true);
}

int hook(sjgrep::fault_point point, int handle, const char* path) {
    using sjgrep::fault_point;
    const std::string& kind = g_rule.kind;
    if (point == fault_point::next_block && (kind == "truncate" || kind == "read_error")) {
        if (!is_target(handle) || !nth_time()) return 0;
        if (kind == "read_error") return EIO;
        if (::truncate(field(0), static_cast<off_t>(number(2))) != 0) std::perror("truncate");
        return 0;
    }
    if (point == fault_point::opened && kind == "replace" && path == g_rule.fields[0]) {
        if (!g_done.exchange(true) && std::rename(field(1), field(0)) != 0) std::perror("rename");
        return 0;
    }
    if (point == fault_point::opening && kind == "fifo" && names_target(handle, path)) {
        if (g_done.exchange(true)) return 0;
        const int at = handle < 0 ? AT_FDCWD : handle;
        if (::unlinkat(at, path, 0) != 0 || ::mkfifoat(at, path, 0600) != 0) std::perror("mkfifo");
        return 0;
    }
    if (point == fault_point::opened && kind == "pause") {
        std::this_thread::sleep_for(std::chrono::milliseconds(number(0)));
        return 0;
    }
    if (point == fault_point::thread_start && kind == "threads")
        return ++g_count > number(0) ? EAGAIN : 0;
    if (point == fault_point::storage_growth && kind == "storage")
        return ++g_count > number(0) ? ENOMEM : 0;
    return 0;
}

void set_rule(const char* text) {
    std::string rest = text;
    std::vector<std::string> parts;
    for (std::size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1))
        parts.push_back(rest.substr(0, bar));
    parts.push_back(rest);
    g_rule.kind = parts.front();
    g_rule.fields.assign(parts.begin() + 1, parts.end());
    struct stat st;
    if (!g_rule.fields.empty() && ::stat(field(0), &st) == 0) {
        g_rule.device = st.st_dev;
        g_rule.node = st.st_ino;
    }
    sjgrep::set_fault_hook(hook);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* rule = std::getenv("SJGREP_FAULT")) set_rule(rule);
    return sjgrep::run_sjgrep(argc, argv);
}
