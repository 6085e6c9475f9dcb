// The file services: whole reads of pipes, the text mode of reads and writes per handle, and
// files that cannot be read as files.
#include "common/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace sjgrep {
namespace {

std::string drain(int fd) {
    std::string s;
    char buf[256];
    ssize_t r;
    while ((r = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(r));
    return s;
}

TEST(Io, TextModeWritesPutCrBeforeEveryLf) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    set_binary_mode(p[1], false);
    EXPECT_TRUE(write_handle(p[1], "Re error\r\n\n", 11));
    set_binary_mode(p[1], true);
    EXPECT_TRUE(write_handle(p[1], "a\r\n", 3));
    ::close(p[1]);
    EXPECT_EQ(drain(p[0]), "Re error\r\r\n\r\na\r\n");
    ::close(p[0]);
    reset_io_state();
}

TEST(Io, TextReadDropsCrAndEndsAtCtrlZ) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const char data[] =
        "a\r\nb\r\n\x1A"
        "c\n";
    ASSERT_EQ(::write(p[1], data, sizeof data - 1), static_cast<ssize_t>(sizeof data - 1));
    ::close(p[1]);
    char buf[32];
    std::size_t n = read_text(p[0], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), "a\nb\n");
    ::close(p[0]);
}

TEST(Io, ReadJoinsShortReadsUntilTheInputEnds) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[0]);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(::write(p[1], "abc", 3), 3);
            ::usleep(2000);
        }
        _exit(0);
    }
    ::close(p[1]);
    char buf[64];
    EXPECT_EQ(read_handle(p[0], buf, 10), 10u);
    EXPECT_EQ(read_handle(p[0], buf, 10), 5u);
    EXPECT_EQ(read_handle(p[0], buf, 10), 0u);
    ::close(p[0]);
}

TEST(Io, OpenReadRefusesDirectoriesAndMissingFiles) {
    EXPECT_EQ(open_read("/"), -1);
    EXPECT_EQ(open_read("/nonexistent/file/for/sure"), -1);
}

}  // namespace
}  // namespace sjgrep
