// grep's everyday letters in the program's own form (grep style is compared with grep itself in
// grep_differential_test.cpp), their numbers and errors, the long options of the letters that
// grep style gives grep's meanings, the config file, and grep style's messages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace sjgrep {
namespace {

using strings = std::vector<std::string>;

struct row {
    strings args;
    std::string out;
    std::string err;
    int status;
};

const std::map<std::string, std::string> files = {
    {"f", "x\nabc\ny\nz\nw\nabc\na.b\n"},
    {"g", "nothing\n"},
};

void expect_rows(const std::vector<row>& rows, const std::string& input = "") {
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        const test::program_result result = test::run_sjgrep(r.args, input, files);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, r.err);
        EXPECT_EQ(result.status, r.status);
    }
}

TEST(EverydayOptions, LettersInTheProgramsOwnForm) {
    expect_rows({
        // Context lines are written as lines, groups set apart by the program's own line end.
        {{"-C1", "abc", "f"}, "File f:\r\nx\nabc\ny\n--\r\nw\nabc\na.b\n", "", 0},
        {{"-C", "1", "abc", "f", "g"}, "File f:\r\nx\nabc\ny\n--\r\nw\nabc\na.b\n", "", 0},
        {{"-n", "-A1", "abc", "f"}, "2:abc\n3:y\n--\r\n6:abc\n7:a.b\n", "", 0},
        {{"-B2", "-m", "abc", "f"}, "File f:\r\nx\nabc\r\n--\r\nz\nw\nabc\r\n", "", 0},
        {{"-c", "-C3", "abc", "f"}, "File f:\r\n2 lines match\r\n", "", 0},
        {{"-q", "abc", "f"}, "", "", 0},
        {{"-q", "zzz", "f"}, "", "", 1},
        {{"-x", "abc", "f"}, "File f:\r\nabc\nabc\n", "", 0},
        {{"-x", "ab", "f"}, "", "", 1},
        {{"-F", "a.b", "f"}, "File f:\r\na.b\n", "", 0},
        {{"-L", "abc", "f", "g"}, "File g:\r\n", "", 0},
        {{"-H", "abc", "f"}, "File f:\r\nabc\nabc\n", "", 0},
        {{"-E", "a(b|x)c", "f"}, "File f:\r\nabc\nabc\n", "", 0},
        // The program's own meanings of the letters that grep style takes over.
        {{"--replace=XX", "abc", "f"}, "x\nXX\ny\nz\nw\nXX\na.b\n", "", 0},
        {{"-e", "abc", "--and-join", "-e", "zzz", "f"}, "", "", 1},
        {{"-a", "-e", "abc", "--or-join", "-e", "a.b", "f"}, "File f:\r\nabc\nabc\na.b\n", "", 0},
        {{"--echo", "-h", "a.b", "f"}, "Re= \"a.b\"\r\nFile= \"f\"\r\na.b\n", "", 0},
        // Numbers, and a number refused.
        {{"-A", "x", "abc", "f"},
         "",
         "Error: option --after-context takes a number of 0 or more\r\r\n",
         2},
        {{"-C"}, "", "Error: option --context takes a number of 0 or more\r\r\n", 2},
    });
    // Standard input named by -H.
    expect_rows({{{"-H", "abc"}, "File (standard input):\r\nabc\n", "", 0}}, "abc\nx\n");
}

TEST(EverydayOptions, GrepStyleLettersAndMessages) {
    const std::string usage =
        "Usage: sjgrep [OPTION]... PATTERNS [FILE]...\nTry 'sjgrep --help' for more information.\n";
    expect_rows({
        {{"--grep-style", "-s", "abc", "missing", "f"}, "f:abc\nf:abc\n", "", 2},
        {{"--grep-style", "-Z", "-l", "abc", "f", "g"}, std::string("f\0", 2), "", 0},
        {{"--grep-style", "-z", "abc", "f"},
         "",
         "sjgrep: -z after --grep-style is grep's NUL-ended lines, which sjgrep does not read; "
         "fuzzy search is --fuzzy\n",
         2},
        {{"--grep-style", "-y", "abc", "f"}, "", "sjgrep: invalid option -- 'y'\n" + usage, 2},
        {{"--grep-style", "--frob", "abc", "f"},
         "",
         "sjgrep: unrecognized option '--frob'\n" + usage,
         2},
        {{"--grep-style", "-f", "missing", "f"},
         "",
         "sjgrep: missing: No such file or directory\n",
         2},
        {{"--grep-style", "(ab", "f"},
         "",
         "sjgrep: unmatched ( in expression 1 at character 1\n",
         2},
        {{"--grep-style", "-e", "x", "-e", "a[bc", "f"},
         "",
         "sjgrep: class without ] in expression 2 at character 2\n",
         2},
        {{"--grep-style", "ab\\", "f"}, "", "sjgrep: trailing backslash in expression 1\n", 2},
        {{"--grep-style", std::string(251, 'a'), "f"},
         "",
         "sjgrep: expression 1 longer than 250 bytes\n",
         2},
        // The program's own letters before --grep-style keep their meanings.
        {{"-m", "--grep-style", "b", "f"}, "b\nb\nb\n", "", 0},
        {{"(ab", "f"}, "", "Re error\r\r\n", 2},
    });
}

// SJGREP_CONFIG_PATH names arguments that go before the command line's; --no-config leaves
// them out; a file that cannot be read is an error.
TEST(EverydayOptions, ConfigFileArgumentsComeFirst) {
    test::program_run run;
    run.files = files;
    run.files["config"] = "# grep's forms by default\n\n--grep-style\r\n-n\n";
    run.env = {{"SJGREP_CONFIG_PATH", "config"}};
    run.args = {"abc", "f"};
    test::program_result r = test::run_sjgrep(run);
    EXPECT_EQ(r.out, "2:abc\n6:abc\n");
    EXPECT_EQ(r.status, 0);
    run.args = {"--no-config", "abc", "f"};
    r = test::run_sjgrep(run);
    EXPECT_EQ(r.out, "File f:\r\nabc\nabc\n");
    run.env = {{"SJGREP_CONFIG_PATH", "missing"}};
    run.args = {"abc", "f"};
    r = test::run_sjgrep(run);
    EXPECT_EQ(r.err, "sjgrep: missing: No such file or directory\n");
    EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace sjgrep
