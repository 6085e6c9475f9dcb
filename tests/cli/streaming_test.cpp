// Input searched as it arrives: a writer feeds standard input piece by piece and waits, after
// each piece, until the lines it completed have reached the reader of standard output; only
// then does it write the next. Nothing sleeps: a line that waited in a buffer for more input
// shows as a wait that runs out (after a generous time), not as a race.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace sjgrep {
namespace {

using strings = std::vector<std::string>;

// One piece written and the output expected once it has been read (all the output so far).
struct piece {
    std::string written;
    std::string output_so_far;
};

// A run of the program whose standard input and output are pipes held by the test.
class live_run {
  public:
    live_run(const strings& args, const std::string& stdout_file = "") {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> words = {test::sjgrep_binary()};
        words.insert(words.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            if (stdout_file.empty()) {
                ::dup2(out[1], 1);
            } else {
                const int fd = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(fd, 1);
            }
            for (int fd : {in[0], in[1], out[0], out[1]})
                ::close(fd);
            std::vector<char*> argv;
            for (std::string& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_program_ = in[1];
        from_program_ = out[0];
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~live_run() {
        if (to_program_ >= 0) ::close(to_program_);
        if (from_program_ >= 0) ::close(from_program_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    void write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(to_program_, bytes.data() + done, bytes.size() - done);
            if (w <= 0) return;
            done += static_cast<std::size_t>(w);
        }
    }
    // Reads standard output until it holds `expected` (or more), or until the wait runs out.
    const std::string& read_until(const std::string& expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (output_.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{from_program_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t r = ::read(from_program_, buffer, sizeof buffer);
            if (r <= 0) break;
            output_.append(buffer, static_cast<std::size_t>(r));
        }
        return output_;
    }
    // Closes standard input and returns the rest of the output; `status` is the exit status.
    const std::string& finish(int& status) {
        ::close(to_program_);
        to_program_ = -1;
        char buffer[4096];
        for (ssize_t r; (r = ::read(from_program_, buffer, sizeof buffer)) > 0;)
            output_.append(buffer, static_cast<std::size_t>(r));
        int wstatus = 0;
        ::waitpid(pid_, &wstatus, 0);
        pid_ = -1;
        status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        return output_;
    }

  private:
    pid_t pid_ = -1;
    int to_program_ = -1;
    int from_program_ = -1;
    std::string output_;
};

struct stream_case {
    strings args;
    std::vector<piece> pieces;
    std::string at_end;  // all the output once the input has ended
    int status;
};

const std::string hyouji = "\x95\x5c\x8e\xa6";  // 表示

TEST(Streaming, EachLineIsWrittenBeforeTheNextIsRead) {
    const std::vector<stream_case> cases = {
        {{"ERROR"},
         {{"x\nERROR 1\ny\n", "ERROR 1\n"}, {"ERROR 2\n", "ERROR 1\nERROR 2\n"}},
         "ERROR 1\nERROR 2\n",
         0},
        {{"--grep-style", "-n", "-e", "ERROR"},
         {{"ERROR 1\n", "1:ERROR 1\n"}, {"x\nERROR 2\n", "1:ERROR 1\n3:ERROR 2\n"}},
         "1:ERROR 1\n3:ERROR 2\n",
         0},
        {{"-v", "x"},
         {{"x\nkeep\n", "keep\n"}, {"x\n", "keep\n"}, {"also\n", "keep\nalso\n"}},
         "keep\nalso\n",
         0},
        {{"-m", "E.R"}, {{"an ERROR\n", "ERR\r\n"}}, "ERR\r\n", 0},
        {{"-s", "old", "new"},
         {{"an old\n", "an new\n"}, {"x\n", "an new\nx\n"}},
         "an new\nx\n",
         0},
        {{"-A1", "ERROR"},
         {{"ERROR 1\n", "ERROR 1\n"}, {"after\n", "ERROR 1\nafter\n"}},
         "ERROR 1\nafter\n",
         0},
        {{"--grep-style", "-n", "ERROR"}, {{"ERROR 1\n", "1:ERROR 1\n"}}, "1:ERROR 1\n", 0},
        {{"--color=always", "ERROR"},
         {{"an ERROR\n", "an \33[01;31m\33[KERROR\33[m\33[K\n"}},
         "an \33[01;31m\33[KERROR\33[m\33[K\n",
         0},
        {{"-e", "ERROR", "-&", "1"}, {{"ERROR 2\nERROR 1\n", "ERROR 1\n"}}, "ERROR 1\n", 0},
        {{"-e", "one", "-e", "two"},
         {{"one\n", "one\n"}, {"two\n", "one\ntwo\n"}},
         "one\ntwo\n",
         0},
        {{"-u", "\xE8\xA1\xA8\xE7\xA4\xBA"},  // 表示 typed in UTF-8
         {{hyouji + "\n", "\xE8\xA1\xA8\xE7\xA4\xBA\n"}},
         "\xE8\xA1\xA8\xE7\xA4\xBA\n",
         0},
        // Lines cut by a write are searched whole: in a word, between the two bytes of a
        // double-byte character, between CR and LF.
        {{"ERROR"}, {{"ERR", ""}, {"OR cut\n", "ERROR cut\n"}}, "ERROR cut\n", 0},
        {{hyouji}, {{"\x95", ""}, {"\x5c\x8e\xa6\n", hyouji + "\n"}}, hyouji + "\n", 0},
        {{"x$"}, {{"a x\r", ""}, {"\n", "a x\r\n"}}, "a x\r\n", 0},
        // -c and -l write at the end of the input.
        {{"-c", "ERROR"}, {{"ERROR\n", ""}}, "1 lines match\r\n", 0},
        {{"--grep-style", "-l", "ERROR"},
         {{"ERROR\n", "(standard input)\n"}},
         "(standard input)\n",
         0},
    };
    for (const stream_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        live_run run(c.args);
        for (const piece& p : c.pieces) {
            run.write(p.written);
            if (!p.output_so_far.empty()) {
                EXPECT_EQ(run.read_until(p.output_so_far), p.output_so_far);
            }
        }
        int status = -1;
        EXPECT_EQ(run.finish(status), c.at_end);
        EXPECT_EQ(status, c.status);
    }
}

// Output to a regular file, too, is written before the next read waits.
TEST(Streaming, OutputToAFileIsWrittenBeforeTheNextRead) {
    test::temp_folder folder;
    const std::string out = (folder.path() / "out").string();
    live_run run({"ERROR"}, out);
    run.write("ERROR 1\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string seen;
    while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(out.c_str(), O_RDONLY);
        char buffer[64];
        const ssize_t r = fd >= 0 ? ::read(fd, buffer, sizeof buffer) : -1;
        if (r > 0) seen.assign(buffer, static_cast<std::size_t>(r));
        if (fd >= 0) ::close(fd);
        if (seen.empty()) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 20);
        }
    }
    EXPECT_EQ(seen, "ERROR 1\n");
    int status = -1;
    run.finish(status);
    EXPECT_EQ(status, 0);
}

// Ten thousand small writes give the bytes that the same input gives from a file.
TEST(Streaming, ManySmallWritesGiveTheBytesOfAFile) {
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += i % 7 == 0 ? "ERROR " + std::to_string(i) + hyouji + "\r\n" : "line\n";
    for (const strings& args : {strings{"-n", "ERROR"}, strings{"-c", "-v", hyouji}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        test::program_run from_file;
        from_file.args = args;
        from_file.files = {{"in", text}};
        from_file.stdin_path = "in";
        const test::program_result expected = test::run_sjgrep(from_file);
        test::program_run piped;
        piped.args = args;
        piped.input = text;
        piped.input_chunk = 3;
        const test::program_result got = test::run_sjgrep(piped);
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.status, expected.status);
    }
}

}  // namespace
}  // namespace sjgrep
