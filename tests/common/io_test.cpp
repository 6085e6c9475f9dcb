// The file services: whole reads of pipes, the text mode of reads and writes per handle, and
// files that cannot be read as files.
#include "common/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace sjgrep {
namespace {

// The C runtime's pipes and descriptors, under their POSIX names.
#ifdef _WIN32
int make_pipe(int p[2]) {
    // The pipe is opened in binary mode so that the C runtime translates nothing, and its buffer
    // of 65536 bytes lets a test write all its data before anything reads it.
    return ::_pipe(p, 1 << 16, _O_BINARY);
}
int read_fd(int fd, char* buf, unsigned n) {
    return ::_read(fd, buf, n);
}
int write_fd(int fd, const char* buf, unsigned n) {
    return ::_write(fd, buf, n);
}
void close_fd(int fd) {
    ::_close(fd);
}
#else
int make_pipe(int p[2]) {
    return ::pipe(p);
}
int read_fd(int fd, char* buf, unsigned n) {
    return static_cast<int>(::read(fd, buf, n));
}
int write_fd(int fd, const char* buf, unsigned n) {
    return static_cast<int>(::write(fd, buf, n));
}
void close_fd(int fd) {
    ::close(fd);
}
#endif

// Reads until the end of input or an error. The caller must close the write end first, or the last
// read waits forever.
std::string drain(int fd) {
    std::string s;
    char buf[256];
    int r;
    while ((r = read_fd(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(r));
    return s;
}

TEST(Io, TextModeWritesPutCrBeforeEveryLf) {
    int p[2];
    ASSERT_EQ(make_pipe(p), 0);
    set_binary_mode(p[1], false);
    // The CR goes in even where one already stands: the first LF becomes CR CR LF and the second
    // CR LF.
    EXPECT_TRUE(write_handle(p[1], "Re error\r\n\n", 11));
    set_binary_mode(p[1], true);
    EXPECT_TRUE(write_handle(p[1], "a\r\n", 3));
    close_fd(p[1]);
    EXPECT_EQ(drain(p[0]), "Re error\r\r\n\r\na\r\n");
    close_fd(p[0]);
    // Descriptor numbers are reused after a close, so a mode kept for a number must not reach the
    // next test.
    reset_io_state();
}

TEST(Io, TextReadDropsCrAndEndsAtCtrlZ) {
    int p[2];
    ASSERT_EQ(make_pipe(p), 0);
    // The literal is split after \x1A because the hex escape would otherwise take the c as another
    // digit.
    const char data[] =
        "a\r\nb\r\n\x1A"
        "c\n";
    ASSERT_EQ(write_fd(p[1], data, sizeof data - 1), static_cast<int>(sizeof data - 1));
    close_fd(p[1]);
    char buf[32];
    std::size_t n = read_text(p[0], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), "a\nb\n");
    close_fd(p[0]);
}

TEST(Io, ReadJoinsShortReadsUntilTheInputEnds) {
    int p[2];
    ASSERT_EQ(make_pipe(p), 0);
    // A writer that sends its bytes in pieces, with pauses between them.
    std::thread writer([&p] {
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(write_fd(p[1], "abc", 3), 3);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        close_fd(p[1]);
    });
    char buf[64];
    // The writer sends 15 bytes in threes. A read of 10 must wait through the pauses and fill up,
    // the next gets the 5 left once the writer closes its end, and the last finds the end.
    EXPECT_EQ(read_handle(p[0], buf, 10).count, 10u);
    EXPECT_EQ(read_handle(p[0], buf, 10).count, 5u);
    EXPECT_EQ(read_handle(p[0], buf, 10).count, 0u);
    writer.join();
    close_fd(p[0]);
}

TEST(Io, OpenReadRefusesDirectoriesAndMissingFiles) {
    // POSIX lets a directory be opened for reading, so a plain open would not refuse this one.
    EXPECT_EQ(open_read("/"), -1);
    EXPECT_EQ(open_read("/nonexistent/file/for/sure"), -1);
}

}  // namespace
}  // namespace sjgrep
