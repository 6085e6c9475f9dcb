// The walk of --recursive end to end: the order and the names of the files searched, links,
// special and binary files, the name filters, the depth limit and unreadable entries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace sjgrep {
namespace {

using test::program_result;
using test::program_run;
using strings = std::vector<std::string>;

const std::map<std::string, std::string> tree = {
    {"d/b.txt", "hit b\n"},     {"d/a.txt", "hit a\n"},
    {"d/sub/c.txt", "hit c\n"}, {"d/sub/deep/e.txt", "hit e\n"},
    {"d/B/x.log", "hit x\n"},   {"d/bin.dat", std::string("hit\0bin\n", 8)},
    {"d/skip.c", "hit skip\n"}, {"other/o.txt", "hit o\n"},
};

// Windows (wine) gives the walk no symbolic links and no FIFOs: there the tree has neither, and
// the rows leave out what they would add.
#ifdef _WIN32
constexpr bool has_links = false;
#else
constexpr bool has_links = true;
#endif

// The expected lines less those of the link to a file, where the tree has no links.
std::string without_links(const std::string& out) {
    if (has_links) return out;
    std::string kept;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        end = end == std::string::npos ? out.size() : end + 1;
        std::string line = out.substr(at, end - at);
        at = end;
        // A header and its count line go together in the plain forms.
        if (line.find("file-link") != std::string::npos) {
            if (line.rfind("File ", 0) == 0 && at < out.size()) at = out.find('\n', at) + 1;
            continue;
        }
        kept += line;
    }
    return kept;
}

// A link to a directory outside the walk, a link to a file and a FIFO.
void add_links(const std::filesystem::path& dir) {
#ifdef _WIN32
    (void)dir;
#else
    std::filesystem::create_directory_symlink("../other", dir / "d/link");
    std::filesystem::create_symlink("a.txt", dir / "d/file-link");
    ASSERT_EQ(::mkfifo((dir / "d/pipe").c_str(), 0600), 0);
#endif
}

program_result run_in_tree(const strings& args) {
    program_run run;
    run.args = args;
    run.files = tree;
    run.prepare = add_links;
    return test::run_sjgrep(run);
}

TEST(Walk, OrderNamesLinksBinaryFiltersAndDepth) {
    const std::string nul(1, '\0');
    const struct {
        strings args;
        std::string out;
    } rows[] = {
        // A directory's files in byte order, then its subdirectories in byte order, each whole.
        // The link to a directory is not walked; the link to a file is searched, the FIFO and
        // the binary file are not.
        {{"hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/file-link:hit a\nd/skip.c:hit skip\nd/B/x.log:hit x\n"
         "d/sub/c.txt:hit c\nd/sub/deep/e.txt:hit e\n"},
        {{"hit", "d/"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/file-link:hit a\nd/skip.c:hit skip\nd/B/x.log:hit x\n"
         "d/sub/c.txt:hit c\nd/sub/deep/e.txt:hit e\n"},
        {{"--follow", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/file-link:hit a\nd/skip.c:hit skip\nd/B/x.log:hit x\n"
         "d/link/o.txt:hit o\nd/sub/c.txt:hit c\nd/sub/deep/e.txt:hit e\n"},
        {{"--binary", "--max-depth=0", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/bin.dat:hit" + nul +
             "bin\nd/file-link:hit a\nd/skip.c:hit skip\n"},
        {{"--max-depth=1", "-c", "hit", "d"},
         "d/a.txt:1\nd/b.txt:1\nd/file-link:1\nd/skip.c:1\nd/B/x.log:1\nd/sub/c.txt:1\n"},
        {{"--include=*.txt", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/sub/c.txt:hit c\nd/sub/deep/e.txt:hit e\n"},
        {{"--exclude=*.txt", "--exclude=*link", "hit", "d"},
         "d/skip.c:hit skip\nd/B/x.log:hit x\n"},
        // The last filter that matches decides.
        {{"--exclude=*.txt", "--include=c.txt", "-l", "hit", "d/sub"}, "d/sub/c.txt\n"},
        {{"--exclude-dir=sub", "--exclude-dir=[A-Z]", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/file-link:hit a\nd/skip.c:hit skip\n"},
        {{"--exclude-dir=deep", "-l", "hit", "d/sub"}, "d/sub/c.txt\n"},
        // No file named: "." is walked and its files are named without "./".
        {{"-l", "hit"},
         "d/a.txt\nd/b.txt\nd/file-link\nd/skip.c\nd/B/x.log\nd/sub/c.txt\nd/sub/deep/e.txt\n"
         "other/o.txt\n"},
        {{"-l", "hit", "."},
         "./d/a.txt\n./d/b.txt\n./d/file-link\n./d/skip.c\n./d/B/x.log\n./d/sub/c.txt\n"
         "./d/sub/deep/e.txt\n./other/o.txt\n"},
        // A file named is searched whatever it holds, and alone it gets no name.
        {{"hit", "d/bin.dat"}, "hit" + nul + "bin\n"},
        {{"hit", "d/a.txt", "d/sub"}, "d/a.txt:hit a\nd/sub/c.txt:hit c\nd/sub/deep/e.txt:hit e\n"},
    };
    for (const auto& r : rows) {
        if (!has_links && r.args.front() == "--follow") continue;
        strings args = {"--grep-style", "--recursive"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const program_result result = run_in_tree(args);
        EXPECT_EQ(result.out, without_links(r.out));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Walk, PlainFormsGiveEachFileItsHeader) {
    const program_result r = run_in_tree({"--recursive", "--max-depth=0", "-c", "hit", "d/"});
    EXPECT_EQ(r.out,
              without_links("File d/a.txt:\r\n1 lines match\r\nFile d/b.txt:\r\n1 lines match\r\n"
                            "File d/file-link:\r\n1 lines match\r\nFile d/skip.c:\r\n1 lines "
                            "match\r\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Without --recursive a directory is still a file that cannot be read.
    const program_result plain = run_in_tree({"hit", "d"});
    EXPECT_EQ(plain.out, "--- No File ---\r\n");
    EXPECT_EQ(plain.status, 2);
}

TEST(Walk, BadDepthIsAnOptionError) {
    for (const char* arg : {"--max-depth=x", "--max-depth=", "--max-depth=-1", "--max-depth"}) {
        SCOPED_TRACE(arg);
        const program_result r = test::run_sjgrep({"--recursive", arg, "hit"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: option --max-depth takes a number of 0 or more\r\r\n");
        EXPECT_EQ(r.status, 2);
    }
}

TEST(Walk, LinkLoopIsReportedAndNotWalkedAgain) {
    if (!has_links) GTEST_SKIP() << "no symbolic links on Windows (wine)";
    program_run run;
    run.args = {"--grep-style", "--recursive", "--follow", "hit", "d"};
    run.files = {{"d/a", "hit\n"}};
    run.prepare = [](const std::filesystem::path& dir) {
        std::filesystem::create_directory_symlink(".", dir / "d/up");
    };
    const program_result r = test::run_sjgrep(run);
    EXPECT_EQ(r.out, "d/a:hit\n");
    EXPECT_EQ(r.err, "sjgrep: d/up: recursive directory loop\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Walk, UnreadableEntriesAreReportedAndTheWalkGoesOn) {
#ifdef _WIN32
    GTEST_SKIP() << "no file modes on Windows";
#else
    if (!test::file_modes_hold()) GTEST_SKIP() << "root reads a directory without read permission";
    for (const bool grep_style : {true, false}) {
        program_run run;
        run.args = {"--recursive", "-l", "hit", "d"};
        if (grep_style) run.args.insert(run.args.begin(), "--grep-style");
        run.files = {
            {"d/a", "hit\n"}, {"d/locked/b", "hit\n"}, {"d/secret", "hit\n"}, {"d/z/c", "hit\n"}};
        run.unprivileged = true;
        run.prepare = [](const std::filesystem::path& dir) {
            ASSERT_EQ(::chmod((dir / "d/locked").c_str(), 0), 0);
            ASSERT_EQ(::chmod((dir / "d/secret").c_str(), 0), 0);
        };
        run.finish = [](const std::filesystem::path& dir) {
            ::chmod((dir / "d/locked").c_str(), 0700);
        };
        const program_result r = test::run_sjgrep(run);
        EXPECT_EQ(r.out, grep_style ? "d/a\nd/z/c\n" : "File d/a:\r\nFile d/z/c:\r\n");
        EXPECT_EQ(r.err,
                  "sjgrep: d/secret: Permission denied\nsjgrep: d/locked: Permission denied\n");
        EXPECT_EQ(r.status, 2);
    }
#endif
}

// A FIFO put where a file was listed, just before the walk opens it, is passed over as one
// listed is: the walk goes on at once, on one thread or several.
TEST(Walk, FileTurnedIntoAFifoBeforeItIsOpenedIsPassedOver) {
#ifdef _WIN32
    GTEST_SKIP() << "no FIFOs on Windows";
#else
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(threads);
        program_run run;
        run.args = {"--grep-style", "--recursive", "-j", threads, "hit", "d"};
        run.files = {{"d/a", "hit a\n"}, {"d/b", "hit b\n"}, {"d/c", "hit c\n"}};
        run.fault = "fifo|d/b";
        const program_result r = test::run_sjgrep(run);
        EXPECT_EQ(r.out, "d/a:hit a\nd/c:hit c\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
#endif
}

}  // namespace
}  // namespace sjgrep
