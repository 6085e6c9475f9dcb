// The Windows build end to end on its own command line: the program's start-up code splits the
// command tail and expands file patterns, and '/' starts options. The command lines here are
// written as a user types them (program_run::args_as_typed). Skipped on POSIX, whose shell does
// this work before the program starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/io.h"
#include "support/run_program.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sjgrep {
namespace {

using test::program_result;
using test::program_run;
using strings = std::vector<std::string>;

// 表示 in CP932; the second byte of 表 is 0x5C, the code of '\'.
const std::string hyouji = "\x95\x5C\x8E\xA6";
// 会議 資料 in CP932.
const std::string kaigi = "\x89\xEF\x8B\x63 \x8E\x91\x97\xBF";

program_result run_typed(const strings& words, const std::map<std::string, std::string>& files = {},
                         std::function<void(const std::filesystem::path&)> prepare = nullptr) {
    program_run run;
    run.args = words;
    run.args_as_typed = true;
    run.files = files;
    run.prepare = std::move(prepare);
    return test::run_sjgrep(run);
}

// The output of a run over several files, cut into the part of each file (from its header on),
// sorted: the order of the names is the directory search's.
strings parts_by_file(const std::string& out) {
    strings parts;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t next = out.find("File ", at + 1);
        if (next == std::string::npos) next = out.size();
        parts.push_back(out.substr(at, next - at));
        at = next;
    }
    std::sort(parts.begin(), parts.end());
    return parts;
}

class DosCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!slash_starts_options)
            GTEST_SKIP() << "the shell splits the command line and expands patterns on POSIX";
    }
};

TEST_F(DosCommandLine, PatternsNameTheOrdinaryFilesThatMatch) {
    const std::map<std::string, std::string> files = {
        {"a.txt", hyouji + " 1\r\nx\r\n" + hyouji + " 2\r\n"},
        {"b.txt", "none\r\n"},
        {"c.log", hyouji + "\r\n"},
        {"sub/d.txt", hyouji + "\r\n"},
        {"dir.txt/e", "x\r\n"},
        {"hidden.txt", hyouji + "\r\n"},
    };
    const auto hide = [](const std::filesystem::path& dir) {
#ifdef _WIN32
        SetFileAttributesW((dir / "hidden.txt").wstring().c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
        (void)dir;
#endif
    };
    // A directory and a hidden file do not match; the pattern's directory part is kept as
    // typed, with '\' or '/'.
    const program_result r =
        run_typed({"-c", hyouji, "*.txt", "sub\\*.txt", "sub/d*"}, files, hide);
    EXPECT_EQ(parts_by_file(r.out),
              (strings{"File a.txt:\r\n2 lines match\r\n", "File sub/d.txt:\r\n1 lines match\r\n",
                       "File sub\\d.txt:\r\n1 lines match\r\n"}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(DosCommandLine, QuotesKeepBlanksAndPatternsInOneArgument) {
    const std::map<std::string, std::string> files = {{"f", "a b\r\nab\r\na\"b\r\nc:\\d\r\n"},
                                                      {"x.txt", "a b\r\n"}};
    const struct {
        strings words;
        std::string out;
        int status;
    } rows[] = {
        {{"\"a b\"", "f"}, "File f:\r\na b\r\n", 0},
        {{"-h", "a\\\"b", "f"}, "a\"b\r\n", 0},  // \" is a quote of the argument
        {{"-h", "\"a\\\"b\"", "f"}, "a\"b\r\n", 0},
        // Backslashes before a quote as the C runtime reads them: four and a quote are two
        // backslashes (the expression of one) and the closing quote.
        {{"-h", "\"\\\\\\\\\"", "f"}, "c:\\d\r\n", 0},
        {{"-R", "x", "\"" + kaigi + "\\\\\""},
         "Re= \"x\"\r\nFile= \"" + kaigi + "\\\"\r\n--- No File ---\r\n",
         2},
        {{"/c", "abc", "f"}, "", 1},  // '/' starts an option cluster
        {{"/c", "ab", "f"}, "File f:\r\n1 lines match\r\n", 0},
        {{"/hc", "a", "f"}, "3 lines match\r\n", 0},
        {{"/h/c", "a", "f"}, "", 2},  // a '/' inside a cluster is an unknown letter
        // Quoted, a pattern is a name as typed; unquoted with no match, too.
        {{"a", "\"*.txt\""}, "--- No File ---\r\n", 2},
        {{"a", "*.none"}, "--- No File ---\r\n", 2},
        {{"-h", "a", "*.txt"}, "a b\r\n", 0},
        // An empty argument is an expression that matches every line.
        {{"-c", "\"\"", "x.txt"}, "File x.txt:\r\n1 lines match\r\n", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.words));
        const program_result r = run_typed(row.words, files);
        EXPECT_EQ(r.out, row.out);
        if (row.out.empty() && row.status == 2) {
            EXPECT_EQ(r.err, test::usage_err);
        }
        EXPECT_EQ(r.status, row.status);
    }
}

// Standard error stays in text mode: the texts' own CR LF reach it as CR CR LF. The program's
// name in the usage text is the base name of its full path, without ".exe".
TEST_F(DosCommandLine, MessagesEndInCrCrLf) {
    const program_result usage = run_typed({});
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err, test::usage_err);
    EXPECT_EQ(usage.status, 2);
    const program_result bad = run_typed({"\"(a\"", "f"}, {{"f", "a\r\n"}});
    EXPECT_EQ(bad.err, "Re error\r\r\n");
}

}  // namespace
}  // namespace sjgrep
