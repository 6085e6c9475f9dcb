// The scanners seen from outside: the built program on files, standard input and pipes.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

namespace sjgrep::test {
namespace {

std::string mixed_text() {
    std::string s;
    for (int i = 0; i < 20000; ++i) {
        s += i % 7 == 0 ? "\x93\xfa\x96\x7b abc " : "\x82\xa0\x82\xa2 xyz ";
        s += std::to_string(i) + "\r\n";
    }
    return s + "abc last";
}

// A pipe that delivers the input in small pieces gives the output that the same bytes in a file
// give, in block mode and in line mode.
TEST(ScanProgram, ShortReadsThroughAPipe) {
    const std::string text = mixed_text();
    for (const char* option : {"-h", "-hv", "-hc"}) {  // block mode, line mode, counts
        program_run from_file;
        from_file.args = {option, "abc", "in.txt"};
        from_file.files = {{"in.txt", text}};
        program_run from_pipe;
        from_pipe.args = {option, "abc"};
        from_pipe.input = text;
        from_pipe.input_chunk = 1000;
        const program_result expected = run_sjgrep(from_file);
        const program_result got = run_sjgrep(from_pipe);
        EXPECT_EQ(expected.status, 0) << option;
        EXPECT_TRUE(got.out == expected.out) << option;
        EXPECT_EQ(got.status, 0) << option;
    }
}

TEST(ScanProgram, ListsFilesAndWritesLinesOfStandardInput) {
    program_run run;
    run.args = {"-l", "abc", "a", "b", "c"};
    run.files = {{"a", "x\r\nabc\r\nabc\r\n"}, {"b", "x\r\n"}, {"c", "abc"}};
    EXPECT_EQ(run_sjgrep(run).out, "File a:\r\nFile c:\r\n");
    const program_result piped = run_sjgrep({"-l", "abc"}, "x\r\nabc 1\r\nabc 2\r\n");
    EXPECT_EQ(piped.out, "abc 1\r\nabc 2\r\n");
    EXPECT_EQ(piped.status, 0);
}

TEST(ScanProgram, ExitStatusFollowsSelection) {
    EXPECT_EQ(run_sjgrep({"abc"}, "abc\r\n").status, 0);
    EXPECT_EQ(run_sjgrep({"abc"}, "xyz\r\n").status, 1);
    // A substitution that replaces nothing still writes the lines.
    const program_result replaced = run_sjgrep({"-s", "q", "Y"}, "abc\r\n");
    EXPECT_EQ(replaced.out, "abc\r\n");
    EXPECT_EQ(replaced.status, 1);
    // A line that backtracks long is answered like any other.
    const std::string slow = "c" + std::string(3000, 'a') + "xb\r\n";
    const program_result counted = run_sjgrep({"-c", "c(a|aa)*b"}, "cab\r\n" + slow + "cab\r\n");
    EXPECT_EQ(counted.out, "2 lines match\r\n");
    EXPECT_EQ(counted.err, "");
    EXPECT_EQ(counted.status, 0);
}

}  // namespace
}  // namespace sjgrep::test
