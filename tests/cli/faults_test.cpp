// The program end to end while its world changes or fails under it: a file shortened or
// replaced while it is searched, reads that fail, memory and threads that run out. Each change
// is made at a known point of the search through the fault seam (faulty_main.cpp), so that
// every case is deterministic; each must lose nothing but the input it hits, and give the same
// bytes on one thread and on several.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace sjgrep {
namespace {

using test::program_result;
using test::program_run;
using strings = std::vector<std::string>;

// `lines` lines of 16 bytes, every `every`th one holding "x": a block of the mapping (4 MiB)
// then ends at a line end, and a cut at a multiple of 16 bytes falls between lines. Where few
// lines hold "x" a mapped file is searched in its mapping to its end; where most do, the rest
// of it is read after the first block.
std::string sixteen_byte_lines(std::size_t lines, std::size_t every = 1) {
    std::string text;
    text.reserve(lines * 16);
    for (std::size_t i = 0; i < lines; ++i)
        text += i % every == 0 ? "line x 12345678\n" : "line a 12345678\n";
    return text;
}

constexpr std::size_t mib = 1024 * 1024;

program_result run_with(const std::string& fault, const strings& args,
                        const std::map<std::string, std::string>& files) {
    program_run run;
    run.fault = fault;
    run.args = args;
    run.files = files;
    return test::run_sjgrep(run);
}

struct expected {
    std::string out;
    std::string err;
    int status;
};

void expect_result(const program_result& r, const expected& e) {
    EXPECT_EQ(r.out, e.out);
    EXPECT_EQ(r.err, e.err);
    EXPECT_EQ(r.status, e.status);
}

// A file cut short while its mapping is searched: the lines it still had are reported, the
// input ends with a message, and the files after it are searched. The cut comes after the
// first block was searched (the check between blocks sees it) or while the second block is
// read (the bytes gone are read as a page of zeros, and the check after it sees that).
TEST(ChangingFiles, FileCutShortWhileSearchedEndsThatInputOnly) {
    const std::string changed = "sjgrep: big: file changed while it was searched\n";
    struct row {
        std::size_t every;  // one line in `every` holds x
        std::string fault;
        std::size_t lines_kept;
    };
    const row rows[] = {
        // Before the second block the file keeps 4 MiB: the first block's lines stand.
        {64, "truncate|big|2|" + std::to_string(4 * mib), 4 * mib / 16},
        {1, "truncate|big|2|" + std::to_string(4 * mib), 4 * mib / 16},
        // Just before the second block is handed out the file keeps 5 MiB: its first 5 MiB are
        // searched, the rest of the mapped block faults and reads as zeros.
        {64, "truncate|big|2|" + std::to_string(5 * mib), 5 * mib / 16},
        {1, "truncate|big|2|" + std::to_string(5 * mib), 5 * mib / 16},
        {64, "truncate|big|1|0", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault + " one line in " + std::to_string(r.every));
        const std::map<std::string, std::string> files = {
            {"big", sixteen_byte_lines(10 * mib / 16, r.every)}, {"after", "x after\n"}};
        const std::string count = std::to_string((r.lines_kept + r.every - 1) / r.every);
        for (const char* threads : {"-j1", "-j2"}) {
            SCOPED_TRACE(threads);
            expect_result(
                run_with(r.fault, {threads, "--grep-style", "-c", "x", "big", "after"}, files),
                {"big:" + count + "\nafter:1\n", changed, 2});
        }
    }
    const std::string big = sixteen_byte_lines(10 * mib / 16, 64);
    // In a walk, and with whole lines written: the lines before the cut, whole.
    const program_result walked = run_with("truncate|d/big|2|" + std::to_string(5 * mib),
                                           {"--grep-style", "--recursive", "x", "d"},
                                           {{"d/big", big}, {"d/e/after", "x after\n"}});
    EXPECT_EQ(walked.err, "sjgrep: d/big: file changed while it was searched\n");
    EXPECT_EQ(walked.status, 2);
    const std::string before_cut = big.substr(0, 5 * mib);
    std::string prefixed;
    for (std::size_t at = 0; at < before_cut.size(); at += 16 * 64)
        prefixed += "d/big:" + before_cut.substr(at, 16);
    EXPECT_EQ(walked.out, prefixed + "d/e/after:x after\n");
}

// A large file searched in parts on several threads and replaced by another under its name
// once it is open: every part is searched in the file that was opened, never in the new one.
TEST(ChangingFiles, FileReplacedWhileSearchedInPartsIsSearchedAsOpened) {
    const std::string old_text = sixteen_byte_lines(40 * mib / 16);
    const std::string new_text = std::string(40 * mib - 6, 'y') + "\nx\nx\n";
    for (const char* threads : {"-j1", "-j4"}) {
        SCOPED_TRACE(threads);
        const program_result r =
            run_with("replace|target|other", {threads, "-h", "-c", "x", "target"},
                     {{"target", old_text}, {"other", new_text}});
        EXPECT_EQ(r.out, std::to_string(40 * mib / 16) + " lines match\r\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A read that fails is no end of the input: the lines before it are reported, then the error,
// with status 2, and the other files are still searched. Standard input that cannot be read
// (closed) says so the same way.
TEST(FailingReads, ReadErrorEndsThatInputWithItsReason) {
    const std::string text = sixteen_byte_lines(40000);  // 640,000 bytes: read in 3 blocks
    for (const char* threads : {"-j1", "-j2"}) {
        SCOPED_TRACE(threads);
        expect_result(run_with("read_error|f|2", {threads, "--grep-style", "-c", "x", "f", "g"},
                               {{"f", text}, {"g", "x\n"}}),
                      {"f:" + std::to_string(256 * 1024 / 16) + "\ng:1\n",
                       "sjgrep: f: Input/output error\n", 2});
    }
    // The program's own form: the same message (a count of 0 writes nothing there).
    expect_result(run_with("read_error|f|1", {"-c", "x", "f"}, {{"f", text}}),
                  {"", "sjgrep: f: Input/output error\n", 2});
    program_run closed;
    closed.args = {"x"};
    closed.close_stdin = true;
    expect_result(test::run_sjgrep(closed),
                  {"", "sjgrep: (standard input): Bad file descriptor\n", 2});
}

// An allocation that fails ends the input it was made for, with a message and status 2; the
// run goes on with the next file.
TEST(FailingResources, MemoryThatRunsOutEndsThatInputOnly) {
    // The line is longer than a read: the storage grows for it, and that fails.
    const std::string long_line = std::string(600 * 1024, 'a') + "x\n";
    // (On one thread: the growths are counted for the whole run.)
    expect_result(run_with("storage|1", {"-j1", "--grep-style", "x", "long", "short"},
                           {{"long", "x before\n" + long_line}, {"short", "x\n"}}),
                  {"long:x before\nshort:x\n", "sjgrep: long: memory exhausted\n", 2});
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The real thing: a line without end, in a process whose address space is bounded.
    program_run run;
    run.args = {"--grep-style", "x", "/dev/zero", "short"};
    run.files = {{"short", "x\n"}};
    run.limits = {{RLIMIT_AS, 512 * mib}};
    expect_result(test::run_sjgrep(run), {"short:x\n", "sjgrep: /dev/zero: memory exhausted\n", 2});
#endif
}

// A list of many expressions takes memory for what its records hold, not for the largest
// record each could be: twenty thousand words compile and search in an address space of 512 MiB
// (the compile arena, sized for that many of the largest records, once needed 1.7 GiB).
TEST(FailingResources, ManyExpressionsFitABoundedAddressSpace) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the bound";
#else
    std::string list;
    std::string input;
    for (int i = 0; i < 20000; ++i) {
        const std::string word = "w" + std::to_string(100000 + i);
        list += word + "\n";
        if (i % 1000 == 999) input += "<" + word + ">\n";
    }
    program_run run;
    run.args = {"-j1", "-c", "-f", "list", "input"};
    run.files = {{"list", list}, {"input", input + "none\n"}};
    run.limits = {{RLIMIT_AS, 512 * mib}};
    expect_result(test::run_sjgrep(run), {"File input:\r\n20 lines match\r\n", "", 0});
#endif
}

// Threads that cannot be started leave their work to those that could, down to the calling
// thread alone: the output is that of one thread, for many files and for one large file.
TEST(FailingResources, ThreadsThatCannotStartLeaveTheWorkToOthers) {
    std::map<std::string, std::string> files;
    strings names;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(100 + i);
        files[name] = "x " + name + "\nnothing\n";
        names.push_back(name);
    }
    strings args = {"--grep-style", "-n", "x"};
    args.insert(args.end(), names.begin(), names.end());
    strings one = args;
    one.insert(one.begin(), "-j1");
    const program_result expected_run = run_with("", one, files);
    ASSERT_EQ(expected_run.status, 0);
    const std::string big = sixteen_byte_lines(40 * mib / 16);
    for (const char* started : {"0", "1"}) {
        SCOPED_TRACE(started);
        strings many = args;
        many.insert(many.begin(), "-j4");
        const program_result r = run_with(std::string("threads|") + started, many, files);
        EXPECT_EQ(r.out, expected_run.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        expect_result(run_with(std::string("threads|") + started, {"-j4", "-h", "-c", "x", "big"},
                               {{"big", big}}),
                      {std::to_string(40 * mib / 16) + " lines match\r\n", "", 0});
    }
}

}  // namespace
}  // namespace sjgrep
