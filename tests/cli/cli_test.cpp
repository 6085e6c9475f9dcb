// The program end to end: the texts as they reach the streams, the exit statuses, and what the
// driver settles before the scanners run (substitution arguments, conflicts, echo, pipe
// translation, name prefixes, missing files, the -i prefilter literal).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/io.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace sjgrep {
namespace {

using test::conflict_err;
using test::needs_term_err;
using test::program_result;
using test::re_error_err;
using test::usage_err;
using strings = std::vector<std::string>;

struct text_case {
    strings args;
    std::string out;
    std::string err;
    int status;
};

void expect_cases(const std::vector<text_case>& cases, const std::string& input = "") {
    for (const text_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        program_result r = test::run_sjgrep(c.args, input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(Texts, HelpGoesToStandardOutputInTextMode) {
    const std::string help =
        "Usage: sjgrep [-acefghilmnopstvwz&?] expr [file] ...\r\r\n"
        "\r\n"
        "\t----(ver 1.81)----\t\t\tsjgrep, released 2026-12-20\r\r\n"
        "\t-i:Ignore case\t\t\t-z:fuZzy srch\r\r\n"
        "\t-h:Hidden file Name\t\t-t:Tag format\r\r\n"
        "\t-e:next term is Expr\t\t-c:Count only\r\r\n"
        "\t-v:non-matching lines only\t-l:file List only\r\r\n"
        "\t-m:Matching area only\t\t-s:Substitute 1st term for 2nd term\r\r\n"
        "\t-p:replace Pipe-command( usable !,{,} for |,<,> )\r\r\n"
        "\t-&:AND srch(next term must be 2nd expr)\r\r\n"
        "\t-w:Word search(Default set=[a-zA-Z0-9_])\r\r\n"
        "\t-a:And srch\t\t\t-o:Or srch\r\r\n"
        "\t-f:File load\t\t\t-g:Global srch\r\r\n"
        "\t-n:line No. / No auto print in replace mode\r\r\n";
    expect_cases({
        {{"-?"}, help, "", 0},
        // The help ends the loop: later arguments are never looked at.
        {{"abc", "-c?x", "-e"}, help, "", 0},
        {{"--version"}, "sjgrep 1.81\r\r\n", "", 0},
        {{"abc", "--version", "-e"}, "sjgrep 1.81\r\r\n", "", 0},
        // Whichever comes first ends the loop.
        {{"--version", "--help"}, "sjgrep 1.81\r\r\n", "", 0},
        {{"-?", "--version"}, help, "", 0},
    });
}

// --help is the help of -? and then every letter beyond it and every long option, one to a
// line in the same CR LF form.
TEST(Texts, LongHelpNamesEveryOption) {
    const program_result short_help = test::run_sjgrep({"-?"});
    for (const strings& args :
         {strings{"--help"}, strings{"-c", "abc", "--help", "-x", "--nothing"}}) {
        const program_result r = test::run_sjgrep(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.out.compare(0, short_help.out.size(), short_help.out), 0);
        for (const char* option : {"-A N",
                                   "-B N",
                                   "-C N",
                                   "-q:",
                                   "-x:",
                                   "-F:",
                                   "-E:",
                                   "-L:",
                                   "-H:",
                                   "-j N",
                                   "--utf8",
                                   "--color",
                                   "--grep-style",
                                   "-r, -R",
                                   "-o:",
                                   "-m N",
                                   "-s:",
                                   "-a:",
                                   "-Z:",
                                   "--fuzzy",
                                   "--replace=TEXT",
                                   "--and-join",
                                   "--or-join",
                                   "--echo",
                                   "--line-buffered",
                                   "--after-context",
                                   "--before-context",
                                   "--context",
                                   "--max-count",
                                   "--quiet",
                                   "--line-regexp",
                                   "--fixed-strings",
                                   "--files-without-match",
                                   "--files-with-matches",
                                   "--with-filename",
                                   "--no-filename",
                                   "--count",
                                   "--invert-match",
                                   "--ignore-case",
                                   "--word-regexp",
                                   "--only-matching",
                                   "--no-messages",
                                   "--dereference-recursive",
                                   "--no-config",
                                   "--null",
                                   "--recursive",
                                   "--follow",
                                   "--binary",
                                   "--include",
                                   "--exclude",
                                   "--exclude-dir",
                                   "--max-depth",
                                   "--threads",
                                   "--help",
                                   "--version"}) {
            EXPECT_NE(r.out.find(option, short_help.out.size()), std::string::npos) << option;
        }
        EXPECT_EQ(r.out.find("\n", short_help.out.size()),
                  r.out.find("\r\r\n", short_help.out.size()) + 2);
    }
}

TEST(Texts, UsageAndOptionErrorsGoToStandardErrorWithStatusTwo) {
    expect_cases({
        {{}, "", usage_err, 2},
        {{"-y", "a"}, "", usage_err, 2},
        {{"---", "a"}, "", usage_err, 2},
        {{"-y?"}, "", usage_err, 2},
        {{"--nothing", "a"}, "", usage_err, 2},
        {{"a", "--help=me"}, "", usage_err, 2},
        {{"--utf", "a"}, "", usage_err, 2},
        {{"--color=sometimes", "a"},
         "",
         "Error: option --color takes never, always or auto\r\r\n",
         2},
        {{"a", "-e"}, "", needs_term_err, 2},
        {{"-&", "a"}, "", needs_term_err, 2},
        {{"-ef", "x", "y"}, "", needs_term_err, 2},
        {{"-f", "no-such-file"}, "", needs_term_err, 2},
        // No expression after the loop, or -s without its replacement text.
        {{"-c"}, "", usage_err, 2},
        {{"-"}, "", usage_err, 2},
        {{"-", "--"}, "", usage_err, 2},
        {{"-s", "old"}, "", usage_err, 2},
        {{"-s", "-v", "old"}, "", usage_err, 2},
        {{"-s", "-v", "old", "new", "f"}, "", conflict_err, 2},
        {{"-c", "-s", "old", "new", "f"}, "", conflict_err, 2},
        {{"-r", "-c", "old", "new"}, "", conflict_err, 2},
    });
}

// -u, --utf8 and --color are read but change nothing yet: the output is the same with them.
// --color: never by default and under auto into a pipe; always: every area of a selected line
// (a double-byte one whole), the header's name, tags' names and numbers, -m's areas, in
// GREP_COLORS' codes; with -u the colours wrap the UTF-8 text; counts are not coloured.
TEST(Colour, AreasNamesAndNumbers) {
    const std::string ms = "\33[01;31m\33[K", fn = "\33[35m\33[K", ln = "\33[32m\33[K",
                      se = "\33[36m\33[K", end = "\33[m\33[K";
    const std::string kanji = "\x93\x8C";           // 東
    const std::string kanji_utf8 = "\xE6\x9D\xB1";  // 東 in UTF-8
    const std::string text = "ab " + kanji + "ab\r\nxy\r\n";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        const char* grep_colors = nullptr;
    } cases[] = {
        {"no colour by default", {"ab", "f"}, "File f:\r\nab " + kanji + "ab\r\n"},
        {"auto into a pipe", {"--color", "ab", "f"}, "File f:\r\nab " + kanji + "ab\r\n"},
        {"every area and the header",
         {"--color=always", "ab", "f"},
         "File " + fn + "f" + end + se + ":" + end + "\r\n" + ms + "ab" + end + " " + kanji + ms +
             "ab" + end + "\r\n"},
        {"a double-byte area, tags",
         {"--colour=always", "-t", kanji, "f"},
         fn + "f" + end + "  " + ln + "1" + end + se + ":" + end + "ab " + ms + kanji + end +
             "ab\r\n"},
        {"-m areas",
         {"--color=always", "-h", "-m", "-g", "ab", "f"},
         ms + "ab" + end + "\r\n" + ms + "ab" + end + "\r\n"},
        {"counts",
         {"--color=always", "-c", "ab", "f"},
         "File " + fn + "f" + end + se + ":" + end + "\r\n1 lines match\r\n"},
        {"GREP_COLORS",
         {"--color=always", "-h", "ab", "f"},
         "\33[4mab\33[m " + kanji + "\33[4mab\33[m\r\n",
         "ms=4:ne"},
        {"with -u",
         {"--color=always", "-u", "-h", test::as_typed(kanji_utf8), "f"},
         "ab " + ms + kanji_utf8 + end + "ab\r\n"},
    };
    for (const auto& c : cases) {
        test::program_run run;
        run.args = c.args;
        run.files = {{"f", text}};
        if (c.grep_colors != nullptr) run.env = {{"GREP_COLORS", c.grep_colors}};
        const program_result r = test::run_sjgrep(run);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

TEST(Texts, BadExpressionStopsBeforeAnyInputIsRead) {
    // The file list names a missing file: had it been opened, "--- No File ---" would show.
    expect_cases({
        {{"(a", "missing"}, "", re_error_err, 2},
        {{"a", "-e", "[abc", "missing"}, "", re_error_err, 2},
        {{"-i", "abc\\", "missing"}, "", re_error_err, 2},
    });
}

TEST(Echo, ShowsExpressionsAndFilesBeforeSearching) {
    program_result r = test::run_sjgrep({"-R", "a", "-e", "b", "-&", "c", "x", "y"}, "",
                                        {{"x", "abc\r\n"}, {"y", "b only\r\n"}});
    EXPECT_EQ(r.out,
              "Re= \"a\"\r\nRe= \"b (|)\"\r\nRe= \"c (&)\"\r\n"
              "File= \"x\"\r\nFile= \"y\"\r\n"
              "File x:\r\nabc\r\n");
    EXPECT_EQ(r.status, 0);

    // The echo comes before compiling, after the pipe translation, and without the
    // replacement text, which is no longer a file name.
    expect_cases({
        {{"-R", "(a"}, "Re= \"(a\"\r\n", re_error_err, 2},
        {{"-Rp", "(a!b"}, "Re= \"(a|b\"\r\n", re_error_err, 2},
        {{"-Rs", "[x", "new", "f"}, "Re= \"[x\"\r\nFile= \"f\"\r\n", re_error_err, 2},
    });
}

TEST(PipeTranslation, StandsForBarAndAnglesButSparesSecondBytes) {
    program_result alt = test::run_sjgrep({"-p", "a!b"}, "a\r\nb\r\nc\r\na!b\r\n");
    EXPECT_EQ(alt.out, "a\r\nb\r\na!b\r\n");
    program_result angles = test::run_sjgrep({"-p", "x{y}"}, "x<y>\r\nx{y}\r\n");
    EXPECT_EQ(angles.out, "x<y>\r\n");
    // ＋ (0x81 0x7B) and ± (0x81 0x7D) end in the bytes of '{' and '}'.
    program_result dbcs = test::run_sjgrep({"-R", "-p", "\x81\x7b\x81\x7d{!"}, "");
    EXPECT_EQ(dbcs.out, "Re= \"\x81\x7b\x81\x7d<|\"\r\n");
    program_result plain = test::run_sjgrep({"a!b"}, "a\r\na!b\r\n");
    EXPECT_EQ(plain.out, "a!b\r\n");
}

TEST(Substitution, ReplacementTextIsTheFirstNameAfterTheExpression) {
    const std::map<std::string, std::string> files = {{"f", "an old one\r\nnothing\r\n"},
                                                      {"g", "old\r\n"}};
    // -s switches off the header, -m and -l, whichever side of it they stand.
    for (const strings& args :
         {strings{"-s", "old", "new", "f", "g"}, strings{"-l", "-m", "-s", "old", "new", "f", "g"},
          strings{"-s", "-l", "-m", "old", "new", "f", "g"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        program_result r = test::run_sjgrep(args, "", files);
        EXPECT_EQ(r.out, "an new one\r\nnothing\r\nnew\r\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // With one name left over, it is the replacement and standard input is searched.
    program_result stdin_run = test::run_sjgrep({"-s", "old", "f"}, "an old one\r\n", files);
    EXPECT_EQ(stdin_run.out, "an f one\r\n");
    // Nothing replaced: the lines are still written, and the status says nothing was selected.
    program_result none = test::run_sjgrep({"-s", "absent", "new", "f"}, "", files);
    EXPECT_EQ(none.out, "an old one\r\nnothing\r\n");
    EXPECT_EQ(none.status, 1);
}

TEST(Files, HeadersTagsAndMissingFiles) {
    const std::map<std::string, std::string> files = {
        {"f", "a1\r\nb\r\na2\r\n"}, {"g", "none\r\n"}, {"dir/inside", "a\r\n"}};
    struct row {
        strings args;
        std::string out;
        int status;
    };
    const row rows[] = {
        {{"a", "f", "g"}, "File f:\r\na1\r\na2\r\n", 0},
        {{"-h", "a", "f"}, "a1\r\na2\r\n", 0},
        {{"-t", "a", "f"}, "f  1:a1\r\nf  3:a2\r\n", 0},
        {{"-n", "a", "f"}, "1:a1\r\n3:a2\r\n", 0},
        {{"-l", "a", "g", "f"}, "File f:\r\n", 0},
        {{"a", "g"}, "", 1},
        // A missing file or a directory is reported on standard output; the others are
        // searched; the status tells of the error.
        {{"a", "missing", "f"}, "--- No File ---\r\nFile f:\r\na1\r\na2\r\n", 2},
        {{"a", "f", "dir"}, "File f:\r\na1\r\na2\r\n--- No File ---\r\n", 2},
        {{"zzz", "missing", "g"}, "--- No File ---\r\n", 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        program_result result = test::run_sjgrep(r.args, "", files);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, r.status);
    }
}

// --grep-style: the forms grep writes. The selection, the status and the input's line ends are
// those of the plain forms; names prefix the lines when more than one file is named; the
// program's own texts end in LF; a file that cannot be read is named on standard error.
TEST(GrepStyle, FormsWithOneAndWithSeveralFiles) {
    const std::map<std::string, std::string> files = {{"a.txt", "one a\r\ntwo\r\nthree a\r\n"},
                                                      {"b.txt", "x\nnone a\n"},
                                                      {"c.txt", "z\n"},
                                                      {"dir/inside", "a\n"}};
    const std::string nul(1, '\0');
    const struct {
        strings args;
        std::string out;
        std::string err;
        int status;
    } rows[] = {
        {{"a", "a.txt", "b.txt"}, "a.txt:one a\r\na.txt:three a\r\nb.txt:none a\n", "", 0},
        {{"a", "a.txt"}, "one a\r\nthree a\r\n", "", 0},
        {{"-n", "a", "a.txt", "b.txt"},
         "a.txt:1:one a\r\na.txt:3:three a\r\nb.txt:2:none a\n",
         "",
         0},
        {{"-t", "a", "a.txt", "b.txt"},
         "a.txt:1:one a\r\na.txt:3:three a\r\nb.txt:2:none a\n",
         "",
         0},
        {{"-n", "a", "a.txt"}, "1:one a\r\n3:three a\r\n", "", 0},
        {{"-c", "a", "a.txt", "b.txt", "c.txt"}, "a.txt:2\nb.txt:1\nc.txt:0\n", "", 0},
        {{"-c", "a", "c.txt"}, "0\n", "", 1},
        {{"-c", "a", "a.txt"}, "2\n", "", 0},
        {{"-l", "a", "a.txt", "c.txt", "b.txt"}, "a.txt\nb.txt\n", "", 0},
        {{"-l", "a", "a.txt"}, "a.txt\n", "", 0},
        {{"-l", "--null", "a", "a.txt", "c.txt", "b.txt"}, "a.txt" + nul + "b.txt" + nul, "", 0},
        {{"-o", "e", "a.txt", "b.txt"}, "a.txt:e\na.txt:e\na.txt:e\nb.txt:e\n", "", 0},
        {{"-o", "-n", "e", "a.txt", "b.txt"},
         "a.txt:1:e\na.txt:3:e\na.txt:3:e\nb.txt:2:e\n",
         "",
         0},
        {{"-o", "e", "a.txt"}, "e\ne\ne\n", "", 0},
        // After --grep-style, -m is grep's limit of selected lines per file.
        {{"-m", "1", "e", "a.txt", "b.txt"}, "a.txt:one a\r\nb.txt:none a\n", "", 0},
        {{"-v", "a", "a.txt", "b.txt"}, "a.txt:two\r\nb.txt:x\n", "", 0},
        {{"-v", "^.*a", "a.txt", "b.txt"}, "a.txt:two\r\nb.txt:x\n", "", 0},
        {{"-v", "-n", "a", "a.txt", "b.txt"}, "a.txt:2:two\r\nb.txt:1:x\n", "", 0},
        {{"-v", "a", "a.txt"}, "two\r\n", "", 0},
        {{"-v", "-c", "a", "a.txt", "c.txt"}, "a.txt:1\nc.txt:1\n", "", 0},
        {{"-h", "a", "a.txt", "b.txt"}, "one a\r\nthree a\r\nnone a\n", "", 0},
        {{"zzz", "a.txt", "b.txt"}, "", "", 1},
        {{"a", "missing", "a.txt", "dir"},
         "a.txt:one a\r\na.txt:three a\r\n",
         "sjgrep: missing: No such file or directory\nsjgrep: dir: Is a directory\n",
         2},
        {{"-c", "a", "missing"}, "", "sjgrep: missing: No such file or directory\n", 2},
    };
    for (const auto& r : rows) {
        strings args = {"--grep-style"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const program_result result = test::run_sjgrep(args, "", files);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, r.err);
        EXPECT_EQ(result.status, r.status);
    }
}

TEST(GrepStyle, StandardInputKeepsItsTagsAndListsAsStandardInput) {
    expect_cases(
        {
            {{"--grep-style", "a"}, "one a\nthree a\n", "", 0},
            {{"--grep-style", "-n", "a"}, "1:one a\n3:three a\n", "", 0},
            {{"--grep-style", "-c", "a"}, "2\n", "", 0},
            {{"--grep-style", "-l", "a"}, "(standard input)\n", "", 0},
        },
        "one a\ntwo\nthree a\n");
}

// Without --grep-style, --null ends each header of -l with a NUL byte instead of its CR LF.
TEST(GrepStyle, NullEndsTheHeadersOfAList) {
    const std::map<std::string, std::string> files = {{"f", "a\n"}, {"g", "b\n"}, {"h", "a\n"}};
    const program_result r = test::run_sjgrep({"--null", "-l", "a", "f", "g", "h"}, "", files);
    EXPECT_EQ(r.out, std::string("File f:\0File h:\0", 16));
    EXPECT_EQ(r.status, 0);
    // Outside -l it changes nothing.
    const program_result plain = test::run_sjgrep({"--null", "a", "f"}, "", files);
    EXPECT_EQ(plain.out, "File f:\r\na\n");
}

// Reads one line of output by an editor's error format of %f (a name), %l (a line number), %m
// (the rest) and literal characters; false when the line does not fit.
struct located_line {
    std::string file;
    std::uint64_t line = 0;
    std::string message;
};

bool parse_by_format(const std::string& format, const std::string& text, located_line& into) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            if (at >= text.size() || text[at] != format[i]) return false;
            ++at;
            continue;
        }
        const char field = format[++i];
        if (field == 'm') {
            into.message = text.substr(at);
            at = text.size();
        } else if (field == 'l') {
            const std::size_t start = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                into.line = into.line * 10 + static_cast<std::uint64_t>(text[at++] - '0');
            if (at == start) return false;
        } else if (field == 'f') {
            // A name runs up to the next literal character of the format.
            const char stop = i + 1 < format.size() ? format[i + 1] : '\0';
            const std::size_t end = text.find(stop, at);
            if (end == std::string::npos || end == at) return false;
            into.file = text.substr(at, end - at);
            at = end;
        } else {
            return false;
        }
    }
    return at == text.size();
}

TEST(GrepStyle, LinesReadByAnEditorsErrorFormat) {
    const std::map<std::string, std::string> files = {{"a.txt", "one a\ntwo\nthree a\n"},
                                                      {"b.txt", "x\nnone a: here\n"}};
    const program_result r =
        test::run_sjgrep({"--grep-style", "-n", "a", "a.txt", "b.txt"}, "", files);
    ASSERT_EQ(r.status, 0);
    std::vector<located_line> got;
    for (std::size_t start = 0; start < r.out.size();) {
        const std::size_t end = r.out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        located_line line;
        EXPECT_TRUE(parse_by_format("%f:%l:%m", r.out.substr(start, end - start), line))
            << r.out.substr(start, end - start);
        got.push_back(line);
        start = end + 1;
    }
    const located_line want[] = {
        {"a.txt", 1, "one a"}, {"a.txt", 3, "three a"}, {"b.txt", 2, "none a: here"}};
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].file, want[i].file) << i;
        EXPECT_EQ(got[i].line, want[i].line) << i;
        EXPECT_EQ(got[i].message, want[i].message) << i;
    }
}

// Only '-' starts an option on POSIX: an argument that starts with '/' is an expression or a
// file name, so a file is named by its absolute path.
TEST(Files, AbsolutePathsAndSlashExpressionsArePlainArguments) {
    if (slash_starts_options) GTEST_SKIP() << "'/' starts an option cluster on this platform";
    test::temp_folder folder;
    const std::string path = folder / "f";
    std::ofstream(path, std::ios::binary) << "a/b hit\nnone\n";
    struct row {
        strings args;
        std::string out;
        int status;
    };
    const row rows[] = {
        {{"hit", path}, "File " + path + ":\r\na/b hit\n", 0},
        {{"-t", "hit", path}, path + "  1:a/b hit\n", 0},
        {{"/b", path}, "File " + path + ":\r\na/b hit\n", 0},
        {{"-c", "/", path}, "File " + path + ":\r\n1 lines match\r\n", 0},
        // The root is a directory: it cannot be read as a file.
        {{"hit", "/", path}, "--- No File ---\r\nFile " + path + ":\r\na/b hit\n", 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        program_result result = test::run_sjgrep(r.args);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, r.status);
    }
}

// After "--" every argument is the expression, while none has been given, or a file name.
TEST(Files, DoubleDashEndsTheOptions) {
    const std::map<std::string, std::string> files = {{"-c", "a -x\n-c\n"}, {"f", "-x\n"}};
    struct row {
        strings args;
        std::string out;
        int status;
    };
    const row rows[] = {
        {{"--", "-x", "-c", "f"}, "File -c:\r\na -x\nFile f:\r\n-x\n", 0},
        {{"-h", "-e", "-c", "--", "-c"}, "-c\n", 0},
        {{"-c", "--", "--", "f"}, "", 1},
        {{"-n", "x", "--", "-c"}, "1:a -x\n", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.args));
        program_result result = test::run_sjgrep(r.args, "", files);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, r.status);
    }
    // Standard input when no file is named after the expression.
    program_result piped = test::run_sjgrep({"--", "-x"}, "a\nb -x\n");
    EXPECT_EQ(piped.out, "b -x\n");
    EXPECT_EQ(piped.status, 0);
}

TEST(Files, EveryNamedFileIsSearchedAndLongNamesAreKept) {
    std::string long_name(150, 'n');
    strings args = {"-t", "hit"};
    for (int i = 0; i < 1500; ++i)
        args.push_back("empty");
    args.push_back(long_name);
    program_result r = test::run_sjgrep(args, "", {{"empty", ""}, {long_name, "a hit\r\n"}});
    EXPECT_EQ(r.out, long_name + "  1:a hit\r\n");
    EXPECT_EQ(r.status, 0);
}

// Lines keep the input's own line ends in every output form: an LF file gives LF lines, whether
// or not its last line has its LF. The program's own texts (headers, counts, the end of an
// area under -m) end in CR LF.
TEST(LineEnds, EveryOutputFormKeepsTheLineEndsOfAnLfFile) {
    const std::map<std::string, std::string> files = {{"ended", "one a\ntwo\nthree a\n"},
                                                      {"unended", "one a\ntwo\nthree a"}};
    struct row {
        strings args;     // the file name goes behind them
        std::string out;  // "@" stands for the file name
    };
    const row rows[] = {
        {{"a"}, "File @:\r\none a\nthree a\n"},
        {{"a$"}, "File @:\r\none a\nthree a\n"},
        {{"-h", "three"}, "three a\n"},
        {{"-n", "a"}, "1:one a\n3:three a\n"},
        {{"-t", "a$"}, "@  1:one a\n@  3:three a\n"},
        {{"-m", "a$"}, "File @:\r\na\r\na\r\n"},
        {{"-m", "-g", "e"}, "File @:\r\ne\r\ne\r\ne\r\n"},
        {{"-s", "a$", "b"}, "one b\ntwo\nthree b\n"},
        {{"-s", "-g", "e", "E"}, "onE a\ntwo\nthrEE a\n"},
        {{"-n", "-s", "three", "3"}, "3 a\n"},
        {{"-v", "one"}, "File @:\r\ntwo\nthree a\n"},
        {{"-v", "-n", "two"}, "1:one a\n3:three a\n"},
        {{"-c", "a$"}, "File @:\r\n2 lines match\r\n"},
        {{"-c", "-v", "one"}, "File @:\r\n2 lines match\r\n"},
        {{"-l", "three"}, "File @:\r\n"},
    };
    for (const char* name : {"ended", "unended"}) {
        for (const row& r : rows) {
            strings args = r.args;
            args.push_back(name);
            SCOPED_TRACE(::testing::PrintToString(args));
            std::string out = r.out;
            for (std::size_t at; (at = out.find('@')) != std::string::npos;)
                out.replace(at, 1, name);
            program_result result = test::run_sjgrep(args, "", files);
            EXPECT_EQ(result.out, out);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
        }
    }
}

// The end given to a last line without one follows the line before it; an input of one line
// gets the platform's line end. Standard input is read the same way, and substitution passes
// every line on with its own end.
TEST(LineEnds, AnUnendedLastLineFollowsTheLineBeforeIt) {
    const std::string native = native_line_end_is_crlf ? "\r\n" : "\n";
    struct row {
        std::string input;
        std::string selected;     // by "a"
        std::string substituted;  // by -s a b
    };
    const row rows[] = {
        {"one a\r\ntwo\r\nthree a", "one a\r\nthree a\r\n", "one b\r\ntwo\r\nthree b\r\n"},
        {"one a\r\ntwo\nthree a", "one a\r\nthree a\n", "one b\r\ntwo\nthree b\n"},
        {"one a\ntwo\r\nthree a", "one a\nthree a\r\n", "one b\ntwo\r\nthree b\r\n"},
        {"three a", "three a" + native, "three b" + native},
        {"three a\x1A", "three a" + native, "three b" + native},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.input));
        const std::map<std::string, std::string> files = {{"f", r.input}};
        program_result named = test::run_sjgrep({"-h", "a", "f"}, "", files);
        EXPECT_EQ(named.out, r.selected);
        program_result piped = test::run_sjgrep({"a"}, r.input);
        EXPECT_EQ(piped.out, r.selected);
        program_result substituted = test::run_sjgrep({"-s", "a", "b", "f"}, "", files);
        EXPECT_EQ(substituted.out, r.substituted);
    }
}

TEST(StandardInput, HasNeitherHeaderNorTags) {
    const std::string input = "one a\r\ntwo\r\nthree a\r\n";
    expect_cases(
        {
            {{"a"}, "one a\r\nthree a\r\n", "", 0},
            {{"-t", "a"}, "one a\r\nthree a\r\n", "", 0},
            {{"-n", "a"}, "one a\r\nthree a\r\n", "", 0},
            {{"zzz"}, "", "", 1},
            {{"-c", "zzz"}, "", "", 1},
        },
        input);
}

TEST(Chains, AndOrFromLeftToRight) {
    const std::string input = "ab\r\na\r\nb\r\nc\r\nbc\r\n";
    expect_cases(
        {
            {{"a", "-e", "b"}, "ab\r\na\r\nb\r\nbc\r\n", "", 0},
            {{"a", "-&", "b"}, "ab\r\n", "", 0},
            {{"-a", "a", "-e", "b"}, "ab\r\n", "", 0},
            // (a AND b) OR c
            {{"a", "-&", "b", "-e", "c"}, "ab\r\nc\r\nbc\r\n", "", 0},
            // An anchored expression without a literal is searched line by line, so that ^
            // holds at every line start, not only at the start of a block.
            {{"^[bc]"}, "b\r\nc\r\nbc\r\n", "", 0},
            {{"-c", "^[bc]"}, "3 lines match\r\n", "", 0},
            {{"^[bc]", "-&", "c"}, "c\r\nbc\r\n", "", 0},
        },
        input);
}

TEST(Chains, WordModeAffectsTheFirstExpressionOnly) {
    // An AND-joined term after the first is neither wrapped in word boundaries nor held to
    // word characters; an OR-joined term keeps -w.
    expect_cases(
        {
            {{"-w", "abc", "-&", "xy", "-&", "z"}, "abc xyz\r\nxyz abc\r\n", "", 0},
            {{"-w", "abc", "-&", "x.y"}, "abc x-y\r\n", "", 0},
            {{"-w", "zz", "-e", "xy"}, "abc xy\r\n", "", 0},
        },
        "abc xyz\r\nabcd xyz\r\nabc x-y\r\nabc xy\r\nxyz abc\r\n");
}

TEST(CaseFolding, PrefilterLiteralComesFromTheTextAsTyped) {
    // Under -i the compiled expression is all bracket classes; the prefilter folds case on the
    // literal of the unrewritten text, so every case form reaches the matcher.
    const std::string input = "xABCx\r\nabc\r\nAbC\r\nab c\r\n";
    expect_cases(
        {
            {{"-i", "abc"}, "xABCx\r\nabc\r\nAbC\r\n", "", 0},
            {{"-i", "-c", "aBc"}, "3 lines match\r\n", "", 0},
            {{"-i", "abc", "-&", "x"}, "xABCx\r\n", "", 0},
        },
        input);
    // A full-width letter is matched in both its forms, which the ASCII-only prefilter cannot
    // see: ａｂ must still find ＡＢ.
    program_result wide =
        test::run_sjgrep({"-i", "\x82\x81\x82\x82"}, "x\x82\x60\x82\x61x\r\nab\r\n");
    EXPECT_EQ(wide.out, "x\x82\x60\x82\x61x\r\n");
}

TEST(OddArguments, EveryVectorEndsInADefinedTextAndStatus) {
    const strings odd[] = {
        {""},         {"", ""},         {"-"},          {"/"},           {"-e", ""},
        {"-&", "-&"}, {"-e", "-e"},     {"-ee", "a"},   {"\xff"},        {"-\xff"},
        {"\x82"},     {"a", "\x82"},    {"-f", "."},    {"-s", "", ""},  {"-v", ""},
        {"-mg", ""},  {"-sg", "", "x"}, {"-R", "", ""}, {"-wiz", "abc"}, {"-Z", "-i", "\x82\xa0"},
        {"--"},       {"--", ""},       {"--", "--"},   {"---"},         {"--="},
        {"--\xff"},   {"--color=\xff"}, {"-u", ""},     {"//", "/"},     {"-s", "--", "x"},
    };
    for (const strings& args : odd) {
        SCOPED_TRACE(::testing::PrintToString(args));
        if (!test::arguments_reach_program(args)) continue;  // bytes no Windows command line holds
        program_result r = test::run_sjgrep(args, "line\r\n\r\n");
        EXPECT_GE(r.status, 0);
        EXPECT_LE(r.status, 2);
        if (r.status == 2) {
            EXPECT_TRUE(!r.err.empty() || r.out.find("--- No File ---") != std::string::npos);
        }
    }
}

}  // namespace
}  // namespace sjgrep
