// grep's everyday options against GNU grep itself: each command in grep style must give the
// bytes and the exit status that `grep` gives in a code page 932 locale, on small Shift-JIS
// files with LF line ends. The locale is made for the test in a folder of its own (localedef);
// without grep or localedef the test says so and is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace sjgrep {
namespace {

using strings = std::vector<std::string>;

// A folder that holds the ja_JP.CP932 locale, made once; empty when it cannot be made.
const std::string& cp932_locale_folder() {
    static test::temp_folder folder;
    static const std::string made = [] {
        const std::string target = (folder.path() / "ja_JP.CP932").string();
        const std::string command = "localedef -f WINDOWS-31J -i ja_JP '" + target +
                                    "' >/dev/null 2>&1; test -e '" + target + "/LC_CTYPE'";
        return std::system(command.c_str()) == 0 ? folder.path().string() : std::string();
    }();
    return made;
}

bool grep_is_there() {
    return std::system("command -v grep >/dev/null 2>&1") == 0;
}

// 表 (0x95 0x5C) and ソ (0x83 0x5C) end in the byte of a backslash; テ, ト in bytes of letters.
const std::map<std::string, std::string> fixtures = {
    {"a.txt",
     "one\ntwo ERROR x\nthree\nfour\nfive ERROR\nsix\nseven\neight\nnine\nten ERROR\n"
     "\x95\x5c\x8e\xa6 \x83\x65\x83\x58\x83\x67\n\x8f\x49\x82\xed\x82\xe8\n"},
    {"b.txt", "ERROR first\nsecond\nthird ERROR\n"},
    {"c.txt", "nothing here\n"},
    {"d/e.txt", "deep ERROR\nline\n"},
    {"sp.txt", "a.b\na*b\n[x]\nab\n(ERROR)\n\x95\x5c\x8e\xa6\n\x83\x5c\x81\x5b\x83\x58\n"},
    {"case.txt", "Linux\nlinux\nLINUX\nunix\n"},
};

const std::string hyouji = "\x95\x5c\x8e\xa6";  // 表示

TEST(GrepDifferential, EverydayOptionsGiveGrepsBytes) {
    if (!grep_is_there()) GTEST_SKIP() << "GNU grep is not installed";
    const std::string& locale = cp932_locale_folder();
    if (locale.empty()) GTEST_SKIP() << "localedef cannot make the ja_JP.CP932 locale";
    const std::vector<strings> commands = {
        // Context in its combinations.
        {"-A1", "ERROR", "a.txt"},
        {"-B2", "ERROR", "a.txt"},
        {"-C1", "ERROR", "a.txt"},
        {"-C1", "-n", "ERROR", "a.txt"},
        {"-C0", "ERROR", "a.txt"},
        {"-A", "3", "ERROR", "b.txt"},
        {"-C1", "-v", "ERROR", "a.txt"},
        {"-vn", "-A1", "ERROR", "b.txt"},
        {"-n", "-A1", "ERROR", "a.txt", "b.txt"},
        {"-A1", "ERROR", "a.txt", "b.txt", "c.txt"},
        {"-A1", "-B1", "-n", "ERROR", "b.txt", "a.txt"},
        {"-m2", "-A1", "ERROR", "a.txt"},
        {"-n", "-C2", "-m1", "ERROR", "a.txt"},
        {"-A1", "-m1", "ERROR", "b.txt", "a.txt"},
        {"-c", "-A1", "ERROR", "a.txt", "b.txt"},
        {"-l", "-C1", "ERROR", "a.txt", "b.txt", "c.txt"},
        {"-r", "-A1", "ERROR", "d"},
        // -o, alone and with -n and context.
        {"-o", "ERROR", "a.txt"},
        {"-o", "-n", "ERROR", "a.txt", "b.txt"},
        {"-o", "-C1", "ERROR", "a.txt"},
        {"-B1", "-o", "-n", "ERROR", "a.txt"},
        {"-w", "-o", "ERROR", "a.txt"},
        // -x, -F with characters that are special, -q, -L, -H, -h.
        {"-x", "three", "a.txt"},
        {"-x", "thr", "a.txt"},
        {"-x", "-v", "three", "a.txt"},
        {"-F", "a.b", "sp.txt"},
        {"-F", "a*b", "sp.txt"},
        {"-F", "[x]", "sp.txt"},
        {"-F", "(ERROR)", "sp.txt"},
        {"-F", "-x", "(ERROR)", "sp.txt"},
        {"-F", "-e", "a.b", "-e", "[x]", "sp.txt"},
        {"-F", hyouji, "sp.txt"},
        {"-q", "ERROR", "a.txt"},
        {"-q", "zzz", "a.txt"},
        {"-q", "ERROR", "missing", "a.txt"},
        {"-L", "ERROR", "a.txt", "b.txt", "c.txt"},
        {"-L", "zzz", "a.txt"},
        {"-H", "ERROR", "a.txt"},
        {"-Hn", "ERROR", "b.txt"},
        {"-H", "-c", "ERROR", "a.txt"},
        {"-h", "ERROR", "a.txt", "b.txt"},
        // -i, -w, several -e, -m N, -c, -s.
        {"-i", "error", "b.txt"},
        {"-i", "LINUX", "case.txt"},
        {"-w", "ERROR", "a.txt"},
        {"-e", "one", "-e", "six", "a.txt"},
        {"-m1", "ERROR", "a.txt"},
        {"-m1", "-c", "ERROR", "a.txt"},
        {"-m1", "-v", "ERROR", "a.txt"},
        {"-v", "-c", "ERROR", "a.txt"},
        {"-c", "ERROR", "a.txt", "c.txt"},
        {"-n", hyouji, "a.txt", "sp.txt"},
        {"-s", "ERROR", "missing", "a.txt"},
        {"ERROR", "missing"},
    };
    for (const strings& args : commands) {
        SCOPED_TRACE(::testing::PrintToString(args));
        test::program_run run;
        run.files = fixtures;
        run.env = {{"LOCPATH", locale}, {"LC_CTYPE", "ja_JP.CP932"}, {"LC_MESSAGES", "C"}};
        run.program = "grep";
        run.args = args;
        const test::program_result grep = test::run_sjgrep(run);
        run.program.clear();
        run.args.insert(run.args.begin(), "--grep-style");
        const test::program_result ours = test::run_sjgrep(run);
        std::string grep_err = grep.err;
        for (std::size_t at = 0; (at = grep_err.find("grep: ", at)) != std::string::npos; at += 8)
            grep_err.replace(at, 6, "sjgrep: ");
        EXPECT_EQ(ours.out, grep.out);
        EXPECT_EQ(ours.err, grep_err);
        EXPECT_EQ(ours.status, grep.status);
    }
}

}  // namespace
}  // namespace sjgrep
