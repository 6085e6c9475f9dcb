// The program end to end on hostile input and in a hostile environment: binary and broken
// Shift-JIS bytes, empty and huge inputs, many files, inputs that are no ordinary files, output
// that cannot be written, and expressions at and past every limit. Each gives a defined text and
// status; nothing is lost, nothing crashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/io.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace sjgrep {
namespace {

using test::program_result;
using test::program_run;
using test::re_error_err;
using test::write_error_err;
using strings = std::vector<std::string>;

struct case_row {
    strings args;
    std::string input;
    std::string out;
    std::string err;
    int status;
};

void expect_rows(const std::vector<case_row>& rows) {
    for (const case_row& c : rows) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " on " + ::testing::PrintToString(c.input));
        // Bytes that are no CP932 text cannot be typed on Windows (its command line is UTF-16).
        if (!test::arguments_reach_program(c.args)) continue;
        program_result r = test::run_sjgrep(c.args, c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

#ifndef _WIN32
// Writes `bytes` into a FIFO as soon as a reader opens it, giving up after a few seconds so
// that a program that never opens it cannot hang the test.
std::thread feed_fifo(const std::string& path, std::string bytes) {
    return std::thread([path, bytes] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd;
        while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (w <= 0) break;
            done += static_cast<std::size_t>(w);
        }
        ::close(fd);
    });
}
#endif

// The line end that completes an input of one line without one.
const std::string native_end = native_line_end_is_crlf ? "\r\n" : "\n";

std::string every_byte_value() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST(HostileBytes, BinaryAndBrokenShiftJisGiveDefinedLines) {
    const std::string nul_lines("ab\0cd\nxx\0ab\n", 12);
    // Every byte value: LF splits it into two lines, and the second walks as 0x81 0x82,
    // 0x83 0x84, ... so 0x87 0x88 is a character there and 0x88 0x89 is not. The second line
    // gets the first one's bare LF.
    const std::string all = every_byte_value();
    const std::string second_line = all.substr(11) + "\n";
    expect_rows({
        // A 0 byte is a character of its line: text on either side of it selects the line,
        // in block mode (plain) and line mode (-m).
        {{"ab"}, nul_lines, nul_lines, "", 0},
        {{"-m", "ab"}, nul_lines, "ab\r\nab\r\n", "", 0},
        {{"cd"}, nul_lines, std::string("ab\0cd\n", 6), "", 0},
        {{"A"}, all, second_line, "", 0},
        {{"-m", "\x87\x88"}, all, "\x87\x88\r\n", "", 0},
        {{"\x88\x89"}, all, "", "", 1},
        // the first line begins with its 0 byte, which `.` takes as it takes any character
        {{"-c", "."}, all, "2 lines match\r\n", "", 0},
        // A lone lead byte at the end of a line is no character and does not swallow the LF.
        {{"b."}, "ab\x82\nxy\n", "", "", 1},
        {{"ab"}, "ab\x82\nxy\n", "ab\x82\n", "", 0},
        {{"-m", "^xy"}, "ab\x82\nxy\n", "xy\r\n", "", 0},
        // ... nor at the end of the input, whose one line is completed by the platform's line
        // end, or whose last line by the line end of the line before.
        {{"ab"}, "ab\x82", "ab\x82" + native_end, "", 0},
        {{"ab"}, "x\r\nab\x82", "ab\x82\r\n", "", 0},
        // A lead byte followed by a byte that is no trail byte: that byte is a character of
        // its own, whichever first state the expression compiles to.
        {{"-m", "[;]+"}, "\x82;;\n", ";;\r\n", "", 0},
        {{"-m", "x|;"}, "\x82;\n", ";\r\n", "", 0},
        // 0x0A after a lead byte ends the line: the next line starts behind it.
        {{"-m", "^b"}, "a\x82\nb\n", "b\r\n", "", 0},
        {{"-c", "^b"}, "a\x82\nb\n", "1 lines match\r\n", "", 0},
    });
}

// A 0 byte is a character in the text and in an expression (\0, \000), under every option that
// reads characters: `.`, negated classes, the areas of -m and -g, the counts of -c, and -i, -z
// and -w beside it.
TEST(HostileBytes, NulIsACharacter) {
    const std::string nul(1, '\0');
    const std::string kata_a = "\x83\x41";  // ア
    const std::string half_a = "\xb1";      // ｱ
    expect_rows({
        {{"def"}, "abc" + nul + "def\n", "abc" + nul + "def\n", "", 0},
        {{"-m", "c.d"}, "abc" + nul + "def\n", "c" + nul + "d\r\n", "", 0},
        {{"-m", "c[^x]d"}, "abc" + nul + "def\n", "c" + nul + "d\r\n", "", 0},
        {{"-m", "a\\0b"}, "xa" + nul + "b\n", "a" + nul + "b\r\n", "", 0},
        {{"-m", "a\\000*b"}, "a" + nul + nul + "b\nab\n", "a" + nul + nul + "b\r\nab\r\n", "", 0},
        {{"-m", "-g", "b."},
         "ab" + nul + "b" + nul + "\n",
         "b" + nul + "\r\nb" + nul + "\r\n",
         "",
         0},
        {{"-c", "o.b"}, "foo" + nul + "bar\nfoo bar\nfob\n", "2 lines match\r\n", "", 0},
        // `$` holds at the end of the line only, not before a 0 byte.
        {{"-c", "x$"}, "x" + nul + "\n", "", "", 1},
        {{"-i", "-m", "X\\0"}, "x" + nul + half_a + "\n", "x" + nul + "\r\n", "", 0},
        {{"-z", "-m", "\\0" + kata_a},
         "x" + nul + half_a + nul + "\n",
         nul + half_a + "\r\n",
         "",
         0},
        {{"-w", "ab"}, nul + "ab" + nul + "\nabc\n", nul + "ab" + nul + "\n", "", 0},
    });
}

TEST(HostileSizes, EmptyAndSingleLineFeedInputs) {
    expect_rows({
        {{"x"}, "", "", "", 1},
        {{"-c", "x"}, "", "", "", 1},
        {{"-v", "x"}, "", "", "", 1},
        {{"^$"}, "\n", "\n", "", 0},
        {{"-c", "^$"}, "\n", "1 lines match\r\n", "", 0},
        {{"-v", "x"}, "\n", "\n", "", 0},
    });
}

// 100 MB without a line feed is one line: it is searched whole, in block and in line mode.
TEST(HostileSizes, HundredMegabytesWithoutLineFeedIsSearched) {
    const std::size_t half = 50 * 1000 * 1000;
    std::string big(half, 'a');
    big += "needle";
    big.append(half, 'b');
    program_run run;
    run.files = {{"big", big}};
    for (const strings& args : {strings{"-h", "needle", "big"}, strings{"-n", "needle", "big"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        run.args = args;
        program_result r = test::run_sjgrep(run);
        const std::string tag = args[0] == "-n" ? "1:" : "";
        ASSERT_EQ(r.out.size(), tag.size() + big.size() + native_end.size());
        EXPECT_EQ(r.out.compare(0, tag.size(), tag), 0);
        EXPECT_EQ(r.out.compare(tag.size(), big.size(), big), 0);
        EXPECT_EQ(r.out.substr(tag.size() + big.size()), native_end);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    run.args = {"-c", "needle", "big"};
    program_result count = test::run_sjgrep(run);
    EXPECT_EQ(count.out, "File big:\r\n1 lines match\r\n");
}

// Ten thousand names exceed the 32,767 characters of a Windows command line: there a wildcard
// names them, as a DOS user would, and the order of the names is the directory search's.
TEST(HostileSizes, TenThousandFilesAndTheSameFileTwice) {
    program_run run;
    run.args = {"-l", "hit"};
    if (slash_starts_options) {
        run.args.push_back("f*");
        run.args_as_typed = true;
    }
    std::string want;
    std::vector<std::string> listed;
    for (int i = 0; i < 10000; ++i) {
        std::string name = "f" + std::to_string(i);
        run.files[name] = i % 2 == 0 ? "a hit\n" : "none\n";
        if (!slash_starts_options) run.args.push_back(name);
        if (i % 2 == 0) {
            want += "File " + name + ":\r\n";
            listed.push_back("File " + name + ":\r\n");
        }
    }
    program_result r = test::run_sjgrep(run);
    if (slash_starts_options) {
        // Every file with a hit once, in whatever order the search gave.
        std::vector<std::string> got;
        for (std::size_t at = 0; at < r.out.size();) {
            const std::size_t end = r.out.find('\n', at);
            if (end == std::string::npos) break;
            got.push_back(r.out.substr(at, end + 1 - at));
            at = end + 1;
        }
        std::sort(got.begin(), got.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(got, listed);
    } else {
        EXPECT_EQ(r.out, want);
    }
    EXPECT_EQ(r.status, 0);

    program_result twice = test::run_sjgrep({"hit", "f", "f"}, "", {{"f", "x\nhit\n"}});
    EXPECT_EQ(twice.out, "File f:\r\nhit\nFile f:\r\nhit\n");
    EXPECT_EQ(twice.status, 0);
}

// Inputs that are no ordinary files, named and as standard input. (A missing file and a named
// directory are in cli_test.)
TEST(HostileInputs, FifoDevNullAndDirectory) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs, no /dev/null and no directory as standard input "
                    "(HostileInputs.NulDevice is the counterpart)";
#else
    test::temp_folder folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        std::thread writer = feed_fifo(fifo, "one\nfound it\n");
        program_result named = test::run_sjgrep({"-h", "found", fifo}, "");
        writer.join();
        EXPECT_EQ(named.out, "found it\n");
        EXPECT_EQ(named.status, 0);
    }
    {
        std::thread writer = feed_fifo(fifo, "one\nfound it\n");
        program_run run;
        run.args = {"found"};
        run.stdin_path = fifo;
        program_result piped = test::run_sjgrep(run);
        writer.join();
        EXPECT_EQ(piped.out, "found it\n");
        EXPECT_EQ(piped.status, 0);
    }
    program_run run;
    run.args = {"x"};
    run.stdin_path = "/dev/null";
    program_result empty = test::run_sjgrep(run);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "");
    EXPECT_EQ(empty.status, 1);
    // A directory cannot be read: that is an error, not an empty input.
    run.stdin_path = ".";
    program_result directory = test::run_sjgrep(run);
    EXPECT_EQ(directory.out, "");
    EXPECT_EQ(directory.err, "sjgrep: (standard input): Is a directory\n");
    EXPECT_EQ(directory.status, 2);
    program_result dev_null = test::run_sjgrep({"x", "/dev/null"}, "");
    EXPECT_EQ(dev_null.out, "");
    EXPECT_EQ(dev_null.status, 1);
#endif
}

// Windows: the NUL device, named and as standard input, is an empty input.
TEST(HostileInputs, NulDevice) {
    if (!slash_starts_options) GTEST_SKIP() << "NUL is a device on Windows only";
    program_run run;
    run.args = {"x"};
    run.stdin_path = "NUL";
    program_result piped = test::run_sjgrep(run);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 1);
    program_result named = test::run_sjgrep({"x", "NUL"}, "");
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(named.status, 1);
}

TEST(HostileInputs, UnreadableFileIsReportedAndTheOthersSearched) {
#ifdef _WIN32
    // No file modes: a file that another process holds open without sharing is unreadable.
    test::temp_folder folder;
    const std::string locked = folder / "locked";
    std::ofstream(locked) << "x\n";
    const HANDLE held = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    program_result unreadable = test::run_sjgrep({"x", locked, "f"}, "", {{"f", "x\n"}});
    CloseHandle(held);
    EXPECT_EQ(unreadable.out, "--- No File ---\r\nFile f:\r\nx\n");
    EXPECT_EQ(unreadable.status, 2);
#else
    if (!test::file_modes_hold()) GTEST_SKIP() << "root reads a file without read permission";
    program_run run;
    run.args = {"x", "locked", "f"};
    run.files = {{"locked", "x\n"}, {"f", "x\n"}};
    run.unprivileged = true;
    run.prepare = [](const std::filesystem::path& dir) {
        ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    };
    program_result unreadable = test::run_sjgrep(run);
    EXPECT_EQ(unreadable.out, "--- No File ---\r\nFile f:\r\nx\n");
    EXPECT_EQ(unreadable.status, 2);
#endif
}

TEST(HostileOutput, UnwritableOutputEndsWithStatusTwoAndItsText) {
    program_run run;
    run.args = {"x"};
    run.input = "x\n";
    run.close_stdout = true;
    program_result closed = test::run_sjgrep(run);
    EXPECT_EQ(closed.err, write_error_err);
    EXPECT_EQ(closed.status, 2);

    run.close_stdout = false;
    // Windows has no /dev/full: a file that standard output may not write to fails the same.
    if (slash_starts_options) {
        run.stdout_path = "read-only";
        run.files["read-only"] = "";
        run.stdout_read_only = true;
    } else {
        run.stdout_path = "/dev/full";
    }
    for (const strings& args : {strings{"x"}, strings{"-n", "x"}, strings{"-c", "x"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        run.args = args;
        program_result full = test::run_sjgrep(run);
        EXPECT_EQ(full.err, write_error_err);
        EXPECT_EQ(full.status, 2);
    }
}

// As `sjgrep x big | head -1`: the reader goes away after the first bytes, and the program ends
// at its next write, quietly, as a filter does on a broken pipe; also when it was started with
// SIGPIPE ignored (`trap '' PIPE`), where the write fails instead.
TEST(HostileOutput, ClosedPipeEndsTheRunQuietly) {
    std::string big;
    for (int i = 0; i < 400000; ++i)
        big += "x line\n";
    for (const bool ignored : {false, true})
        for (const strings& args : {strings{"x", "big"}, strings{"-n", "x", "big"}}) {
            SCOPED_TRACE(::testing::PrintToString(args) + (ignored ? " SIGPIPE ignored" : ""));
            program_run run;
            run.args = args;
            run.files = {{"big", big}};
            run.stdout_limit = 1;
            run.ignore_sigpipe = ignored;
            program_result r = test::run_sjgrep(run);
            EXPECT_EQ(r.err, "");
            // Windows has no SIGPIPE: the program ends itself, with status 2.
#ifdef _WIN32
            EXPECT_EQ(r.status, 2);
#else
            EXPECT_EQ(r.status, 128 + SIGPIPE);
#endif
            EXPECT_LT(r.out.size(), big.size());
        }
}

std::string repeat(const std::string& unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += unit;
    return s;
}

TEST(HostileExpressions, EveryLimitGivesItsDefinedText) {
    const std::string a247 = repeat("a", 247);
    const std::string line247 = a247 + "\n";
    const std::string eight_positions = "(.|a|ab|abc)|(abcd|abcde|abcdef|abcdefg)";
    expect_rows({
        // 250 bytes: the wrapped token string of 247 bytes fits, of 248 it does not; under -w
        // the word states around the run leave room for 242 bytes.
        {{a247}, line247, line247, "", 0},
        {{repeat("a", 248)}, line247, "", re_error_err, 2},
        {{"-w", repeat("a", 242)}, repeat("a", 242) + "\n", repeat("a", 242) + "\n", "", 0},
        {{"-w", repeat("a", 243)}, "a\n", "", re_error_err, 2},
        {{repeat("a", 251)}, "a\n", "", re_error_err, 2},
        // Seven groups in the expression with the outer one, then eight.
        {{"(((((((a)))))))"}, "a\n", "a\n", "", 0},
        {{"((((((((a))))))))"}, "a\n", "", re_error_err, 2},
        // Seven literal-bearing alternatives, then eight.
        {{"a|b|c|d|e|f|g"}, "g\n", "g\n", "", 0},
        {{"a|b|c|d|e|f|g|h"}, "h\n", "", re_error_err, 2},
        // Eight entries in the first state, then nine.
        {{eight_positions}, "abcdefg\n", "abcdefg\n", "", 0},
        {{eight_positions + "|x"}, "x\n", "", re_error_err, 2},
    });
}

// Every expression a run can give compiles: ten and a hundred AND-joined ones, a hundred of
// the largest records (82 one-character classes, each a table state), the same under -i with
// the second compile of the first one (classes of a digit, which -i leaves as they are, so that
// the text stays at its limit), and a long phrase under -i.
TEST(HostileExpressions, HundredsOfExpressionsAtTheirLimitsCompile) {
    const auto joined = [](int n, const std::string& expression, const char* joiner) {
        strings args;
        for (int i = 0; i < n; ++i)
            args.insert(args.end(), {i == 0 ? "-e" : joiner, expression});
        return args;
    };
    const std::string classes = repeat("[a]", 82);
    const std::string letters = repeat("a", 82) + "\n";
    const std::string digit_classes = repeat("[1]", 82);
    const std::string digits = repeat("1", 82) + "\n";
    strings hundred_classes_i = joined(100, digit_classes, "-e");
    hundred_classes_i.insert(hundred_classes_i.begin(), "-i");
    const std::string phrase = "the quick brown fox jumps over the lazy dog and runs far awa";
    const std::string shouted = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AND RUNS FAR AWA\n";
    strings hundred_phrases_i = joined(100, phrase, "-e");
    hundred_phrases_i.insert(hundred_phrases_i.begin(), "-i");
    expect_rows({
        {joined(10, "a", "-&"), "a\n", "a\n", "", 0},
        {joined(100, "a", "-&"), "a\n", "a\n", "", 0},
        {joined(100, "a", "-e"), "a\n", "a\n", "", 0},
        {joined(100, classes, "-&"), letters, letters, "", 0},
        {hundred_classes_i, digits, digits, "", 0},
        {{"-i", phrase}, shouted, shouted, "", 0},
        {hundred_phrases_i, shouted, shouted, "", 0},
    });

    // Past a hundred, each kind of term is taken and compiled as well, and the last one alone
    // can select a line.
    strings more = joined(300, "a", "-e");
    more.insert(more.end(), {"-e", "b", "-&", classes});
    expect_rows({{more, "x\nb" + letters, "b" + letters, "", 0}});
    program_result file =
        test::run_sjgrep({"-f", "p"}, "x\n" + letters, {{"p", repeat(classes + "\n", 300)}});
    EXPECT_EQ(file.out, letters);
    EXPECT_EQ(file.err, "");
    EXPECT_EQ(file.status, 0);
}

TEST(HostileExpressions, PatternFileLinesPastTheirLimitFailLoudly) {
    // A line over the 250 bytes of an expression is an error, wherever it stands in the file.
    const std::string patterns = "abc\n" + repeat("z", 1200) + "\nxyz\n";
    program_result r = test::run_sjgrep({"-f", "p"}, "abc\nxyz\n", {{"p", patterns}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, re_error_err);
    EXPECT_EQ(r.status, 2);
    // The last line of a file without its LF is taken, and the next file's lines go behind it.
    program_result unended =
        test::run_sjgrep({"-f", "p", "-f", "q"}, "abc\nxyz\nq\n", {{"p", "q\nabc"}, {"q", "xyz"}});
    EXPECT_EQ(unended.out, "abc\nxyz\nq\n");
    EXPECT_EQ(unended.status, 0);
}

}  // namespace
}  // namespace sjgrep
