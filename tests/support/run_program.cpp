// Runs the built program as a child process with the given argument bytes and standard input,
// and collects its standard output, standard error and exit status.
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/temp_folder.h"

#ifndef SJGREP_BINARY
#error "SJGREP_BINARY must name the built program"
#endif

namespace sjgrep::test {
namespace {

void set_nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Serves as both user and group number when the child gives up root. Tests that rely on a file
// with mode 0 being unreadable need this, since root reads such a file anyway.
constexpr uid_t nobody = 65534;

bool runs_as_root() {
    return ::geteuid() == 0;
}

// Every folder on the binary's path can be entered, and the binary run, by any user.
bool binary_runs_for_anyone() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path binary = fs::absolute(SJGREP_BINARY, ec);
    if (ec || (fs::status(binary, ec).permissions() & fs::perms::others_exec) == fs::perms::none)
        return false;
    // Walks from the binary's folder up to the root, which itself is not checked. One folder
    // without the execute bit for others is enough to say no: a binary under /root, with that
    // folder at mode 0700, gives false.
    for (fs::path p = binary.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if ((fs::status(p, ec).permissions() & fs::perms::others_exec) == fs::perms::none)
            return false;
    return true;
}

}  // namespace

bool file_modes_hold() {
    return !runs_as_root() || binary_runs_for_anyone();
}

program_result run_sjgrep(const program_run& run) {
    temp_folder folder;
    const std::filesystem::path& dir = folder.path();
    for (const auto& [name, contents] : run.files) {
        std::filesystem::path p = dir / native_name(name);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
    }
    // Root is dropped only when asked for, when there is root to drop, and when the other user
    // could start the binary; otherwise the child keeps the test's own user.
    const bool drop_root = run.unprivileged && runs_as_root() && binary_runs_for_anyone();
    if (drop_root) {
        std::filesystem::permissions(
            dir, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
            std::filesystem::perm_options::add);
        // Folders made for nested file names need the execute bit too, or the child could not
        // reach the files in them. This runs before prepare, so modes that prepare sets are the
        // ones the child meets.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.is_directory())
                std::filesystem::permissions(entry.path(), std::filesystem::perms::others_exec,
                                             std::filesystem::perm_options::add);
        }
    }
    if (run.prepare) run.prepare(dir);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) || ::pipe(out_pipe) || ::pipe(err_pipe))
        throw std::runtime_error("pipe failed");

    std::vector<std::string> argv_store;
    // An explicit program wins over a fault rule, and the plain binary is used when neither is
    // given.
    argv_store.push_back(!run.program.empty() ? run.program
                         : run.fault.empty()  ? SJGREP_BINARY
                                              : SJGREP_FAULTY_BINARY);
    argv_store.insert(argv_store.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    // The pointers go into the strings of argv_store, so that vector must be complete first: a
    // later insertion could move the strings and leave argv dangling.
    for (auto& a : argv_store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The order matters: once setuid has succeeded the process may no longer change its
        // groups. As with each failed step checked before the exec, the child leaves with status
        // 127, through _exit so that the test process's exit handlers and buffered output do not
        // run twice.
        if (drop_root &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            _exit(127);
        // Comes before the opens below, so that relative stdin and stdout paths are looked up in
        // the run's folder.
        if (::chdir(dir.c_str()) != 0) _exit(127);
        if (run.close_stdin) {
            ::close(0);
        } else if (!run.stdin_path.empty()) {
            int fd = ::open(run.stdin_path.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, 0) < 0) _exit(127);
            ::close(fd);
        } else {
            ::dup2(in_pipe[0], 0);
        }
        if (!run.stdout_path.empty()) {
            // Without O_CREAT or O_TRUNC the path must already exist, and a file keeps its old
            // bytes beyond what is written.
            int fd = ::open(run.stdout_path.c_str(), O_WRONLY);
            if (fd < 0 || ::dup2(fd, 1) < 0) _exit(127);
            ::close(fd);
        } else {
            ::dup2(out_pipe[1], 1);
        }
        ::dup2(err_pipe[1], 2);
        // A child that kept the write end of its own input pipe would never see end of input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            ::close(fd);
        if (run.close_stdout) ::close(1);
        ::signal(SIGPIPE, run.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        // Set after the opens and dup2 calls, so that a low descriptor limit hits the program and
        // not this setup. Soft and hard limit get the same value.
        for (const auto& [resource, value] : run.limits) {
            const rlimit limit{value, value};
            if (::setrlimit(resource, &limit) != 0) _exit(127);
        }
        // The locale is the run's own choice, never the test process's.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
            ::unsetenv(name);
        for (const auto& [name, value] : run.env)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (!run.fault.empty()) ::setenv("SJGREP_FAULT", run.fault.c_str(), 1);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    // Feed stdin and drain both outputs together, so that neither side blocks on a full pipe.
    ::signal(SIGPIPE, SIG_IGN);
    // POLLOUT promises only some room, so a blocking write of a large input could stall here while
    // the child waits for its output to be read.
    set_nonblocking(in_pipe[1]);
    set_nonblocking(out_pipe[0]);
    set_nonblocking(err_pipe[0]);
    program_result result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (run.input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    char buf[65536];
    // Only the outputs keep the loop going; a child may end without having read all its input.
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                std::size_t chunk = run.input.size() - written;
                // With 10 bytes of input and input_chunk 4, the writes ask for 4, 4 and 2 bytes,
                // one per round of poll.
                if (run.input_chunk != 0 && chunk > run.input_chunk) chunk = run.input_chunk;
                ssize_t w = ::write(in_fd, run.input.data() + written, chunk);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A failure such as EPIPE, when the child no longer reads, counts as all written:
                // the rest is dropped and the pipe closed below.
                if (w < 0 && errno != EAGAIN) written = run.input.size();
                if (written == run.input.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
            } else {
                // A reference, so that setting it to -1 below takes the right descriptor out of
                // the next poll.
                int& fd = fds[i].fd == out_fd ? out_fd : err_fd;
                std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
                ssize_t r = ::read(fd, buf, sizeof buf);
                if (r > 0) {
                    sink.append(buf, static_cast<std::size_t>(r));
                    // The limit is checked after the append, so the result can hold more bytes
                    // than the limit.
                    if (fd == out_fd && run.stdout_limit != 0 &&
                        result.out.size() >= run.stdout_limit) {
                        ::close(fd);  // the reader goes away, as `head` does
                        fd = -1;
                    }
                } else if (r == 0 || errno != EAGAIN) {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
    }
    // Must happen before waitpid, or a child still reading its input would never end.
    if (in_fd >= 0) ::close(in_fd);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // An exit with 2 gives 2; death by SIGPIPE, signal 13, gives 141.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (run.finish) run.finish(dir);
    return result;
}

std::string sjgrep_binary() {
    return SJGREP_BINARY;
}

bool arguments_reach_program(const std::vector<std::string>&) {
    return true;
}

program_result run_sjgrep(const std::vector<std::string>& args, const std::string& input,
                          const std::map<std::string, std::string>& files) {
    program_run run;
    run.args = args;
    run.input = input;
    run.files = files;
    return run_sjgrep(run);
}

}  // namespace sjgrep::test
