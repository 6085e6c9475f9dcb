// The walk of --recursive end to end: the order and the names of the files searched, links,
// special and binary files, the name filters, the depth limit, unreadable entries, and what
// changes under the walk: files turned into FIFOs, deep trees, few descriptors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_folder.h"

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
// the rows that follow links are left out.
#ifdef _WIN32
constexpr bool has_links = false;
#else
constexpr bool has_links = true;
#endif

// The output of a walk of ASCII names with the names joined by '/' (Windows joins them with
// '\\'), for the tests of what is walked rather than how it is named.
std::string with_slashes(std::string out) {
    if constexpr (path_separator != '/') std::replace(out.begin(), out.end(), path_separator, '/');
    return out;
}

// The names a walk gives, written with '/' and joined as the platform joins them.
std::string joined(std::string names) {
    if constexpr (path_separator != '/')
        std::replace(names.begin(), names.end(), '/', path_separator);
    return names;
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
        // Links, to a directory or to a file, are not followed; the FIFO and the binary file
        // are not searched.
        {{"hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/skip.c:hit skip\nd/B/x.log:hit x\n"
         "d/sub/c.txt:hit c\nd/sub/deep/e.txt:hit e\n"},
        {{"hit", "d/"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/skip.c:hit skip\nd/B/x.log:hit x\n"
         "d/sub/c.txt:hit c\nd/sub/deep/e.txt:hit e\n"},
        {{"--follow", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/file-link:hit a\nd/skip.c:hit skip\nd/B/x.log:hit x\n"
         "d/link/o.txt:hit o\nd/sub/c.txt:hit c\nd/sub/deep/e.txt:hit e\n"},
        {{"--binary", "--max-depth=0", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/bin.dat:hit" + nul + "bin\nd/skip.c:hit skip\n"},
        // The 0 byte is a character of the line: what stands behind it is found too.
        {{"--binary", "bin", "d"}, "d/bin.dat:hit" + nul + "bin\n"},
        {{"--binary", "-l", "t.bin", "d"}, "d/bin.dat\n"},
        {{"--max-depth=1", "-c", "hit", "d"},
         "d/a.txt:1\nd/b.txt:1\nd/skip.c:1\nd/B/x.log:1\nd/sub/c.txt:1\n"},
        {{"--include=*.txt", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/sub/c.txt:hit c\nd/sub/deep/e.txt:hit e\n"},
        {{"--exclude=*.txt", "--exclude=*.log", "hit", "d"}, "d/skip.c:hit skip\n"},
        // The last filter that matches decides.
        {{"--exclude=*.txt", "--include=c.txt", "-l", "hit", "d/sub"}, "d/sub/c.txt\n"},
        {{"--exclude-dir=sub", "--exclude-dir=[A-Z]", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/skip.c:hit skip\n"},
        {{"--exclude-dir=deep", "-l", "hit", "d/sub"}, "d/sub/c.txt\n"},
        // No file named: "." is walked and its files are named without "./".
        {{"-l", "hit"},
         "d/a.txt\nd/b.txt\nd/skip.c\nd/B/x.log\nd/sub/c.txt\nd/sub/deep/e.txt\n"
         "other/o.txt\n"},
        {{"-l", "hit", "."},
         "./d/a.txt\n./d/b.txt\n./d/skip.c\n./d/B/x.log\n./d/sub/c.txt\n"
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
        EXPECT_EQ(with_slashes(result.out), r.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Walk, PlainFormsGiveEachFileItsHeader) {
    const program_result r = run_in_tree({"--recursive", "--max-depth=0", "-c", "hit", "d/"});
    EXPECT_EQ(r.out,
              "File d/a.txt:\r\n1 lines match\r\nFile d/b.txt:\r\n1 lines match\r\n"
              "File d/skip.c:\r\n1 lines match\r\n");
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

TEST(Walk, LinksAreFollowedUnderFollowOrWhenNamed) {
    if (!has_links) GTEST_SKIP() << "no symbolic links on Windows (wine)";
    const struct {
        strings args;
        std::string out;
    } rows[] = {
        {{"--recursive", "--max-depth=0", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/skip.c:hit skip\n"},
        {{"--recursive", "--follow", "--max-depth=0", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/file-link:hit a\nd/skip.c:hit skip\n"},
        // -R is grep's recursion that follows links, -r the one that does not.
        {{"-R", "--max-depth=0", "hit", "d"},
         "d/a.txt:hit a\nd/b.txt:hit b\nd/file-link:hit a\nd/skip.c:hit skip\n"},
        {{"-r", "--max-depth=0", "hit", "d"}, "d/a.txt:hit a\nd/b.txt:hit b\nd/skip.c:hit skip\n"},
        // Links named are opened, as any file or directory named.
        {{"--recursive", "hit", "d/file-link", "d/link"},
         "d/file-link:hit a\nd/link/o.txt:hit o\n"},
        {{"hit", "d/file-link"}, "hit a\n"},
    };
    for (const auto& r : rows) {
        strings args = {"--grep-style"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const program_result result = run_in_tree(args);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

std::string contents_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in CP932 whose trail byte is 0x5C (表, ソ) are matched by characters on every build,
// and on Windows case is ignored as its file systems ignore it.
TEST(Walk, NameFiltersCompareCharacters) {
    const std::string hyouji = "\x95\x5C\x8E\xA6", hyou = "\x95\x5C", so = "\x83\x5C";
    const std::string source = so + "\x81\x5B\x83\x58";  // ソース
    const bool folds = !has_links;                       // Windows
    const struct {
        strings args;
        std::string out;
    } rows[] = {
        {{"--include=" + hyouji + "*"}, "t/" + hyouji + ".txt\n"},
        {{"--exclude=" + hyou + "?.txt"},
         "t/" + hyou + ".txt\nt/" + so + "/b.txt\nt/" + source + "/a.TXT\n"},
        {{"--exclude-dir=" + source},
         "t/" + hyou + ".txt\nt/" + hyouji + ".txt\nt/" + so + "/b.txt\n"},
        {{"--exclude-dir=[" + so + "]"},
         "t/" + hyou + ".txt\nt/" + hyouji + ".txt\nt/" + source + "/a.TXT\n"},
        {{"--include=*.txt"},
         "t/" + hyou + ".txt\nt/" + hyouji + ".txt\nt/" + so + "/b.txt\n" +
             (folds ? "t/" + source + "/a.TXT\n" : "")},
    };
    for (const auto& r : rows) {
        strings args = {"--grep-style", "--recursive", "-l", "hit"};
        args.insert(args.begin(), r.args.begin(), r.args.end());
        args.push_back("t");
        SCOPED_TRACE(::testing::PrintToString(args));
        program_run run;
        run.args = args;
        run.files = {{"t/" + hyou + ".txt", "hit\n"},
                     {"t/" + hyouji + ".txt", "hit\n"},
                     {"t/" + so + "/b.txt", "hit\n"},
                     {"t/" + source + "/a.TXT", "hit\n"}};
        const program_result result = test::run_sjgrep(run);
        EXPECT_EQ(result.out, joined(r.out));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// A name below a directory named is joined to it with the platform's separator, and none is
// added to a directory named with one at its end; the 0x5C that ends 表 is no separator.
TEST(Walk, NamesAreJoinedWithThePlatformsSeparator) {
    const std::string hyou = "\x95\x5C";
    const std::string sep(1, path_separator);
    const struct {
        const char* named;
        std::string out;
    } rows[] = {
        {"d", "d" + sep + "a.txt\nd" + sep + "s" + sep + "b.txt\n"},
        {"d/", "d/a.txt\nd/s" + sep + "b.txt\n"},
        {nullptr, "d" + sep + "a.txt\nd" + sep + "s" + sep + "b.txt\n" + hyou + sep + "c.txt\n"},
        {"\x95\x5C", hyou + sep + "c.txt\n"},
        {"d\\", "d\\a.txt\nd\\s\\b.txt\n"},  // Windows alone: elsewhere no such directory
    };
    for (const auto& r : rows) {
        if (r.named != nullptr && std::string(r.named) == "d\\" && path_separator == '/') continue;
        strings args = {"--grep-style", "--recursive", "-l", "hit"};
        if (r.named != nullptr) args.push_back(r.named);
        SCOPED_TRACE(::testing::PrintToString(args));
        program_run run;
        run.args = args;
        run.files = {{"d/a.txt", "hit\n"}, {"d/s/b.txt", "hit\n"}, {hyou + "/c.txt", "hit\n"}};
        const program_result result = test::run_sjgrep(run);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// --no-hidden passes over the names of a walk that start with '.' (on Windows also what has the
// hidden or system attribute), files and directories; names given are searched.
TEST(Walk, NoHiddenPassesOverHiddenNames) {
    const struct {
        strings args;
        std::string out;
    } rows[] = {
        {{"t"}, "t/.h\nt/a\nt/hidden-attr\nt/.git/c\nt/d/.x\nt/d/y\n"},
        {{"--no-hidden", "t"},
         std::string("t/a\n") + (path_separator == '/' ? "t/hidden-attr\n" : "") + "t/d/y\n"},
        {{"--no-hidden", "t/.git", "t/.h"}, "t/.git/c\nt/.h\n"},
    };
    for (const auto& r : rows) {
        strings args = {"--grep-style", "--recursive", "-l", "hit"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        program_run run;
        run.args = args;
        run.files = {{"t/.h", "hit\n"},     {"t/a", "hit\n"},    {"t/hidden-attr", "hit\n"},
                     {"t/.git/c", "hit\n"}, {"t/d/.x", "hit\n"}, {"t/d/y", "hit\n"}};
        run.prepare = [](const std::filesystem::path& dir) {
#ifdef _WIN32
            SetFileAttributesW((dir / "t" / "hidden-attr").c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
            (void)dir;
#endif
        };
        const program_result result = test::run_sjgrep(run);
        EXPECT_EQ(with_slashes(result.out), r.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// Standard output is out.txt (or d/out.txt) of the folder, opened for writing as it stands: an
// input that is that file is passed over, named or met in a walk, unless the run writes no
// line (-q, -L) of it.
TEST(Walk, OutputFileIsPassedOver) {
    const std::string message = ": input file is also the output\n";
    const std::string large(32 << 20, 'x');
    const struct {
        strings args;
        std::string output_file;  // the file standard output writes to
        std::string written;      // what the file holds afterwards
        std::string err;
        int status;
    } rows[] = {
        {{"--grep-style", "hit", "a.txt", "out.txt", "b.txt"},
         "out.txt",
         "a.txt:hit a\nb.txt:hit b\n",
         "sjgrep: out.txt" + message,
         2},
        {{"hit", "out.txt"}, "out.txt", "hit old\n", "sjgrep: out.txt" + message, 2},
        {{"--grep-style", "--recursive", "-j1", "hit", "d"},
         "d/out.txt",
         "d/a:hit a\nd/z/b:hit b\n",
         "sjgrep: d/out.txt" + message,
         2},
        {{"--grep-style", "--recursive", "-j4", "hit", "d"},
         "d/out.txt",
         "d/a:hit a\nd/z/b:hit b\n",
         "sjgrep: d/out.txt" + message,
         2},
        // A file large enough to be searched in parts is passed over as well.
        {{"-j4", "x", "large"}, "large", large, "sjgrep: large" + message, 2},
        // --no-messages keeps the message back, not the status.
        {{"--grep-style", "-s", "hit", "out.txt", "a.txt"}, "out.txt", "a.txt:hit a\n", "", 2},
        {{"--grep-style", "-q", "hit", "out.txt"}, "out.txt", "hit old\n", "", 0},
        {{"--grep-style", "-L", "nothing", "out.txt"}, "out.txt", "out.txt\n", "", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        program_run run;
        run.args = r.args;
        run.files = {{"a.txt", "hit a\n"}, {"b.txt", "hit b\n"},       {"out.txt", "hit old\n"},
                     {"d/a", "hit a\n"},   {"d/out.txt", "hit old\n"}, {"d/z/b", "hit b\n"},
                     {"large", large}};
        run.stdout_path = r.output_file;
        std::string written;
        run.finish = [&](const std::filesystem::path& dir) {
            written = contents_of(dir / r.output_file);
        };
        const program_result result = test::run_sjgrep(run);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(written.size(), r.written.size());
        EXPECT_TRUE(with_slashes(written) == r.written) << written.substr(0, 100);
        EXPECT_EQ(with_slashes(result.err), r.err);
        EXPECT_EQ(result.status, r.status);
    }
}

TEST(Walk, StandardInputThatIsTheOutputIsPassedOver) {
    program_run run;
    run.args = {"--grep-style", "hit"};
    run.files = {{"out.txt", "hit old\n"}};
    run.stdin_path = "out.txt";
    run.stdout_path = "out.txt";
    const program_result result = test::run_sjgrep(run);
    EXPECT_EQ(result.err, "sjgrep: (standard input): input file is also the output\n");
    EXPECT_EQ(result.status, 2);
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

TEST(Walk, LinkToItselfIsReportedUnderFollow) {
    if (!has_links) GTEST_SKIP() << "no symbolic links on Windows (wine)";
    for (const bool follow : {false, true}) {
        for (const char* threads : {"1", "2"}) {
            program_run run;
            run.args = {"--grep-style", "--recursive", "-j", threads, "hit", "d"};
            if (follow) run.args.insert(run.args.begin(), "--follow");
            SCOPED_TRACE(::testing::PrintToString(run.args));
            run.files = {{"d/a", "hit\n"}, {"d/z/b", "hit\n"}};
            run.prepare = [](const std::filesystem::path& dir) {
                std::filesystem::create_symlink("self", dir / "d/self");
            };
            const program_result r = test::run_sjgrep(run);
            EXPECT_EQ(r.out, "d/a:hit\nd/z/b:hit\n");
            EXPECT_EQ(r.err, follow ? "sjgrep: d/self: Too many levels of symbolic links\n" : "");
            EXPECT_EQ(r.status, follow ? 2 : 0);
        }
    }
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

#ifndef _WIN32
// What the walk is run with: its threads, and the limit of its descriptors (0: none set).
struct walk_setting {
    const char* threads;
    unsigned long descriptors;
};

void set_descriptors(program_run& run, const walk_setting& setting) {
    if (setting.descriptors != 0) run.limits = {{RLIMIT_NOFILE, setting.descriptors}};
}

// The depths at which the deep tree has a file, "f" holding "hit N" at depth N.
constexpr int deep_levels = 5000;
bool deep_file_at(int depth) {
    return depth == 1 || depth % 1000 == 0;
}

// Makes `deep_levels` directories "d" nested in `top`, every tenth with an empty sibling "e" (so
// that the walk comes back to it), by descriptors: the paths are longer than the system opens
// whole.
void make_deep_tree(const std::filesystem::path& top) {
    std::filesystem::create_directory(top);
    int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    for (int depth = 1; depth <= deep_levels; ++depth) {
        ASSERT_EQ(::mkdirat(dir, "d", 0700), 0);
        if (depth % 10 == 0) {
            ASSERT_EQ(::mkdirat(dir, "e", 0700), 0);
        }
        const int below = ::openat(dir, "d", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(below, 0);
        ::close(dir);
        dir = below;
        if (deep_file_at(depth)) {
            const int file = ::openat(dir, "f", O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(file, 0);
            const std::string text = "hit " + std::to_string(depth) + "\n";
            ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(file);
        }
    }
    ::close(dir);
}

// Removes what make_deep_tree made, from the bottom up through "..".
void remove_deep_tree(const std::filesystem::path& top) {
    int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    int depth = 0;
    for (int below; (below = ::openat(dir, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
        ::close(dir);
        dir = below;
    }
    for (; depth > 0; --depth) {
        ::unlinkat(dir, "f", 0);
        const int above = ::openat(dir, "..", O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = above;
        ::unlinkat(dir, "d", AT_REMOVEDIR);
        ::unlinkat(dir, "e", AT_REMOVEDIR);
    }
    ::close(dir);
}

const walk_setting walk_settings[] = {{"1", 0}, {"4", 0}, {"1", 8}, {"4", 12}};
#endif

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

// 5,000 nested directories, whose paths reach 10 KB: every file is found and named by its whole
// path, with few descriptors too.
TEST(Walk, DeepTreeIsWalkedWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows opens no path that long";
#else
    // Made once for all runs (removing it takes long on some file systems), so named by its
    // whole path.
    test::temp_folder folder;
    const std::string top = folder / "t";
    make_deep_tree(top);
    std::string want;
    std::string path = top + "/";
    for (int depth = 1; depth <= deep_levels; ++depth) {
        path += "d/";
        if (deep_file_at(depth)) want += path + "f:hit " + std::to_string(depth) + "\n";
    }
    for (const walk_setting& setting : walk_settings) {
        SCOPED_TRACE(std::string("-j ") + setting.threads + ", descriptors " +
                     std::to_string(setting.descriptors));
        program_run run;
        run.args = {"--grep-style", "--recursive", "-j", setting.threads, "hit", top};
        set_descriptors(run, setting);
        const program_result r = test::run_sjgrep(run);
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    remove_deep_tree(top);
#endif
}

// Under --follow, a tree that goes down through links only, each level with an empty sibling:
// coming back to a level, the walk cannot go up through "..", and opens the level again from the
// top by its names, whatever few directories it may keep open.
TEST(Walk, DeepTreeOfLinksIsWalkedWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "no symbolic links on Windows (wine)";
#else
    constexpr int levels = 100;
    const auto level_name = [](int level) {
        std::string digits = std::to_string(level);
        return "s/" + std::string(4 - digits.size(), '0') + digits;
    };
    std::map<std::string, std::string> files;
    std::string want;
    std::string path = level_name(0) + "/";
    for (int level = 0; level < levels; ++level) {
        files[level_name(level) + "/f"] = "hit " + std::to_string(level) + "\n";
        want += path + "f\n";
        path += "n/";
    }
    for (const walk_setting& setting : walk_settings) {
        SCOPED_TRACE(std::string("-j ") + setting.threads + ", descriptors " +
                     std::to_string(setting.descriptors));
        program_run run;
        run.args = {"--grep-style",  "--recursive", "--follow", "-j",
                    setting.threads, "-l",          "hit",      level_name(0)};
        set_descriptors(run, setting);
        run.files = files;
        run.prepare = [&](const std::filesystem::path& dir) {
            for (int level = 0; level < levels; ++level) {
                std::filesystem::create_directory(dir / level_name(level) / "z");
                if (level + 1 < levels)
                    std::filesystem::create_directory_symlink(
                        "../" + level_name(level + 1).substr(2), dir / level_name(level) / "n");
            }
        };
        const program_result r = test::run_sjgrep(run);
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
#endif
}

// A tree of a hundred files searched on more threads than there are descriptors to spare (a
// shell's `ulimit -n`), each file held open a while so that every thread holds one at once: the
// threads hold no more than the process may open, and no file goes unsearched, in a walk or
// named.
TEST(Walk, FewDescriptorsLeaveNoFileUnsearched) {
#ifdef _WIN32
    GTEST_SKIP() << "no descriptor limit on Windows";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime opens descriptors of its own, which a limit of 8 "
                    "does not leave room for";
#else
    std::map<std::string, std::string> files;
    std::string want;
    for (int d = 10; d < 20; ++d) {
        for (int f = 10; f < 20; ++f) {
            const std::string name = "t/d" + std::to_string(d) + "/f" + std::to_string(f);
            files[name] = "hit\n";
            want += name + ":1\n";
        }
    }
    for (const walk_setting& setting :
         {walk_setting{"1", 8}, walk_setting{"16", 8}, walk_setting{"16", 12}}) {
        SCOPED_TRACE(std::string("-j ") + setting.threads + ", descriptors " +
                     std::to_string(setting.descriptors));
        program_run run;
        run.args = {"--grep-style", "--recursive", "-j", setting.threads, "-c", "hit", "t"};
        set_descriptors(run, setting);
        run.files = files;
        run.fault = "pause|1";
        const program_result walked = test::run_sjgrep(run);
        EXPECT_EQ(walked.out, want);
        EXPECT_EQ(walked.err, "");
        EXPECT_EQ(walked.status, 0);
        run.args = {"--grep-style", "-j", setting.threads, "-c", "hit"};
        for (const auto& [name, text] : files)
            run.args.push_back(name);
        const program_result named = test::run_sjgrep(run);
        EXPECT_EQ(named.out, want);
        EXPECT_EQ(named.err, "");
        EXPECT_EQ(named.status, 0);
    }
#endif
}

}  // namespace
}  // namespace sjgrep
