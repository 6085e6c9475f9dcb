// Searching files on several threads end to end: every output form, with the walk's messages,
// unreadable entries, links, binary files and files that cannot be opened, gives the bytes and
// the exit status of one thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "output_forms.h"
#include "support/run_program.h"

namespace sjgrep {
namespace {

using test::program_result;
using test::program_run;
using strings = std::vector<std::string>;

using test::hyouji;

// Files with matches spread over them, and the odd ones a walk meets.
std::map<std::string, std::string> tree_files() {
    std::map<std::string, std::string> files = {
        {"t/a.txt", "hit one\nmiss\nhit " + hyouji + " two\n"},
        {"t/crlf.txt", "hit\r\nmiss\r\nHIT\r\n"},
        {"t/empty", ""},
        {"t/no-line-end", "miss\nhit at the end"},
        {"t/bin.dat", std::string("hit\0binary\n", 11)},
        {"t/locked", "hit locked\n"},
        {"t/lockdir/inner", "hit inner\n"},
        {"t/zz/last", "hit last\n"},
    };
    for (int i = 0; i < 40; ++i) {
        std::string text;
        for (int line = 0; line < i % 7; ++line)
            text += (line % 2 == 0 ? "hit " : "x ") + std::to_string(i) + " " + hyouji + "\n";
        files["t/sub" + std::to_string(i % 4) + "/f" + std::to_string(i)] = text;
    }
    return files;
}

// Windows (wine) has neither symbolic links nor file modes: there the tree has none of these.
void add_odd_entries(const std::filesystem::path& dir) {
#ifdef _WIN32
    (void)dir;
#else
    std::filesystem::create_symlink("a.txt", dir / "t/file-link");
    std::filesystem::create_symlink("nowhere", dir / "t/dangling");
    std::filesystem::create_directory_symlink("..", dir / "t/sub1/up");
    ASSERT_EQ(::chmod((dir / "t/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "t/lockdir").c_str(), 0), 0);
#endif
}

program_result run_with_threads(const strings& args, const char* threads) {
    program_run run;
    run.args = args;
    if (threads != nullptr) run.args.insert(run.args.begin(), threads);
    run.files = tree_files();
    run.unprivileged = true;
    run.prepare = add_odd_entries;
    run.finish = [](const std::filesystem::path& dir) {
#ifdef _WIN32
        (void)dir;
#else
        ::chmod((dir / "t/lockdir").c_str(), 0700);
#endif
    };
    return test::run_sjgrep(run);
}

// The run of `args` on 2, 8 and the default threads against `one`, its run on one thread.
void expect_what_one_thread_gives(const strings& args, const program_result& one) {
    for (const char* threads : {"-j2", "--threads=8", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(threads == nullptr ? "default threads" : threads);
        const program_result many = run_with_threads(args, threads);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.status, one.status);
    }
}

TEST(ParallelSearch, EveryFormGivesTheBytesOfOneThread) {
    std::vector<strings> forms = test::every_output_form();
    forms.push_back({"--binary", "--follow", "-c", "hit"});
    for (const strings& form : forms) {
        for (const bool walk : {true, false}) {
            strings args = form;
            if (walk) {
                args.insert(args.begin(), "--recursive");
                args.insert(args.end(), {"t", "no-such-file", "t/sub2"});
            } else {
                args.insert(args.end(),
                            {"t/a.txt", "no-such-file", "t/crlf.txt", "t/locked", "t/sub0/f4",
                             "t/bin.dat", "t/sub1/f5", "t/no-line-end", "t/sub2/f6"});
            }
            SCOPED_TRACE(::testing::PrintToString(args));
            const program_result one = run_with_threads(args, "-j1");
            ASSERT_NE(one.out, "");
            if (walk && test::file_modes_hold()) {
                EXPECT_NE(one.err.find("sjgrep: t/lockdir: Permission denied\n"), std::string::npos)
                    << one.err;
            }
            expect_what_one_thread_gives(args, one);
        }
    }
}

// Under -q the first files are searched before any thread starts: the messages of the inputs
// before the first selection, and the status, are those of one thread, whether the selection
// comes first, later or never.
TEST(ParallelSearch, QuietGivesWhatOneThreadGives) {
    for (const char* word : {"hit", "HIT", "nowhere"}) {
        for (const bool walk : {true, false}) {
            strings args = {"--grep-style", "-q", word};
            if (walk)
                args.insert(args.end(), {"-r", "no-such-file", "t"});
            else
                args.insert(args.end(), {"no-such-file", "t/crlf.txt", "t/a.txt", "t/zz/last"});
            SCOPED_TRACE(::testing::PrintToString(args));
            const program_result one = run_with_threads(args, "-j1");
            EXPECT_EQ(one.out, "");
            EXPECT_NE(one.err, "");
            expect_what_one_thread_gives(args, one);
        }
    }
}

// A file whose output passes what a thread may hold before its turn, between files that
// finish at once: its thread waits, then writes straight through.
TEST(ParallelSearch, LargeOutputsKeepTheirOrder) {
    std::string large;
    for (int i = 0; i < 120000; ++i)
        large += "hit " + std::to_string(i) + " of a line long enough to pass the limit soon\n";
    program_run run;
    run.files = {{"d/a", "hit a\n"}, {"d/b", large}, {"d/c", large}, {"d/d", "hit d\n"}};
    for (int i = 0; i < 30; ++i)
        run.files["d/e" + std::to_string(i)] = "hit " + std::to_string(i) + "\n";
    run.args = {"-j1", "--recursive", "-n", "hit", "d"};
    const program_result one = test::run_sjgrep(run);
    ASSERT_GT(one.out.size(), 2 * large.size());
    run.args[0] = "-j4";
    const program_result many = test::run_sjgrep(run);
    EXPECT_TRUE(many.out == one.out);
    EXPECT_EQ(many.status, 0);
}

TEST(ParallelSearch, OutputThatCannotBeWrittenEndsTheRunAsOnOneThread) {
    for (const char* threads : {"-j1", "-j4"}) {
        SCOPED_TRACE(threads);
        program_run run;
        run.files = tree_files();
        run.args = {threads, "--recursive", "hit", "t"};
        run.close_stdout = true;
        const program_result closed = test::run_sjgrep(run);
        EXPECT_EQ(closed.out, "");
        EXPECT_EQ(closed.err, test::write_error_err);
        EXPECT_EQ(closed.status, 2);
    }
}

// With standard input closed, the files opened take no standard handle's number (nor its mode).
TEST(ParallelSearch, FilesOpenedWithStandardInputClosed) {
    for (const char* threads : {"-j1", "-j3"}) {
        SCOPED_TRACE(threads);
        program_run run;
        run.files = {{"f", "hit f\n"}, {"g", "hit g\n"}, {"h", "miss\n"}};
        run.args = {threads, "--grep-style", "hit", "f", "g", "h"};
        run.close_stdin = true;
        const program_result r = test::run_sjgrep(run);
        EXPECT_EQ(r.out, "f:hit f\ng:hit g\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(ParallelSearch, BadThreadCountsAreOptionErrors) {
    for (const strings& args : {strings{"-j", "x", "hit"}, strings{"-j"}, strings{"-j1025", "hit"},
                                strings{"--threads=", "hit"}, strings{"--threads", "hit"},
                                strings{"--threads=-1", "hit"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const program_result r = test::run_sjgrep(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: option --threads takes a number of 0 to 1024\r\r\n");
        EXPECT_EQ(r.status, 2);
    }
    // A number attached, or in the next argument, in a cluster with other letters.
    for (const strings& args :
         {strings{"-cj", "3", "hit", "f", "g"}, strings{"-cj3", "hit", "f", "g"},
          strings{"-j0", "-c", "hit", "f", "g"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const program_result r = test::run_sjgrep(args, "", {{"f", "hit\n"}, {"g", "no\n"}});
        EXPECT_EQ(r.out, "File f:\r\n1 lines match\r\n");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
}  // namespace sjgrep
