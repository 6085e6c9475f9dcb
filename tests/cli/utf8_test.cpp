// The program on a UTF-8 terminal, end to end: -u reads the expressions, pattern files and the
// replacement as UTF-8 and writes the input's text as UTF-8 (file names and the program's own
// texts as they are); text that is not UTF-8 or that code page 932 cannot hold is refused; and
// without -u, a UTF-8 expression that finds nothing gets a hint.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

namespace sjgrep::test {
namespace {

// 東京 and 大阪 in UTF-8 and in code page 932.
const std::string tokyo_utf8 = "\xE6\x9D\xB1\xE4\xBA\xAC";
const std::string tokyo_sjis = "\x93\x8C\x8B\x9E";
const std::string osaka_utf8 = "\xE5\xA4\xA7\xE9\x98\xAA";
const std::string file_text = tokyo_sjis + " 1\r\nx 2\r\n" + tokyo_sjis + "\x82 3\r\n";
const std::string fffd = "\xEF\xBF\xBD";
const std::string hint =
    "Hint: the expression is UTF-8 text; with -u it is read as UTF-8 and searched for in "
    "Shift-JIS\r\r\n";

std::string repeat(const std::string& unit, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += unit;
    return text;
}

struct utf8_case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::string out;
    std::string err;
    int status;
};

TEST(Utf8, TypedTextAndOutputInUtf8) {
    const std::string refused = "\" is not UTF-8 text that code page 932 can hold\r\r\n";
    const utf8_case cases[] = {
        {"lines, broken Shift-JIS as U+FFFD, the header as it is",
         {"-u", tokyo_utf8, "f.txt"},
         {{"f.txt", file_text}},
         "File f.txt:\r\n" + tokyo_utf8 + " 1\r\n" + tokyo_utf8 + fffd + " 3\r\n",
         "",
         0},
        {"tags and counts",
         {"-u", "-n", tokyo_utf8, "f.txt"},
         {{"f.txt", file_text}},
         "1:" + tokyo_utf8 + " 1\r\n3:" + tokyo_utf8 + fffd + " 3\r\n",
         "",
         0},
        {"the replacement",
         {"-u", "-s", tokyo_utf8, osaka_utf8, "f.txt"},
         {{"f.txt", file_text}},
         osaka_utf8 + " 1\r\nx 2\r\n" + osaka_utf8 + fffd + " 3\r\n",
         "",
         0},
        {"a pattern file",
         {"-u", "-c", "-f", "p", "f.txt"},
         {{"f.txt", file_text}, {"p", tokyo_utf8 + "\n"}},
         "File f.txt:\r\n2 lines match\r\n",
         "",
         0},
        {"a pattern file with a byte-order mark, -u after -f",
         {"-f", "p", "-u", "-c", "f.txt"},
         {{"f.txt", file_text}, {"p", "\xEF\xBB\xBF" + tokyo_utf8 + "\r\n"}},
         "File f.txt:\r\n2 lines match\r\n",
         "",
         0},
        {"a pattern file longer in UTF-8 than its lines' limits, the last word selecting",
         {"-u", "-n", "-f", "p", "f.txt"},
         {{"f.txt", file_text}, {"p", repeat(osaka_utf8 + " 1234567890\n", 200) + "x 2"}},
         "2:x 2\r\n",
         "",
         0},
        {"the echo",
         {"-u", "-R", "-c", tokyo_utf8, "f.txt"},
         {{"f.txt", file_text}},
         "Re= \"" + tokyo_utf8 + "\"\r\nFile= \"f.txt\"\r\nFile f.txt:\r\n2 lines match\r\n",
         "",
         0},
        {"bad UTF-8",
         {"-u", "\xE6\x9D", "f.txt"},
         {{"f.txt", file_text}},
         "",
         "Error: \"\xE6\x9D" + refused,
         2},
        {"a character outside code page 932",
         {"-u", "\xF0\x9F\x98\x80", "f.txt"},
         {{"f.txt", file_text}},
         "",
         "Error: \"\xF0\x9F\x98\x80" + refused,
         2},
        {"a bad replacement",
         {"-u", "-s", "x", "\xC3\xA9", "f.txt"},
         {{"f.txt", file_text}},
         "",
         "Error: \"\xC3\xA9" + refused,
         2},
    };
    for (const auto& c : cases) {
        // Windows hands the program its arguments in CP932, converted from the system's UTF-16
        // command line: there typed text is never refused, and what is typed arrives in CP932.
        if (arguments_are_cp932 && c.status == 2) continue;
        program_run run;
        for (const std::string& arg : c.args)
            run.args.push_back(as_typed(arg));
        run.files = c.files;
        const program_result r = run_sjgrep(run);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

// The hint comes only on a UTF-8 locale, without -u, for a UTF-8 expression, when nothing was
// selected or the expression did not compile; the status stays what it was.
TEST(Utf8, HintForUtf8ExpressionsWithoutU) {
    if (arguments_are_cp932)
        GTEST_SKIP() << "the arguments arrive in CP932 on Windows: no expression is UTF-8 text";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string locale;
        std::string err;
        int status;
    } cases[] = {
        {"nothing found", {tokyo_utf8, "f.txt"}, "ja_JP.UTF-8", hint, 1},
        {"does not compile", {tokyo_utf8 + "(", "f.txt"}, "C.UTF-8", "Re error\r\r\n" + hint, 2},
        {"not a UTF-8 locale", {tokyo_utf8, "f.txt"}, "C", "", 1},
        {"with -u", {"-u", osaka_utf8, "f.txt"}, "ja_JP.UTF-8", "", 1},
        {"a line found", {"x", "-e", tokyo_utf8, "f.txt"}, "ja_JP.UTF-8", "", 0},
        {"an ASCII expression", {"zzz", "f.txt"}, "ja_JP.UTF-8", "", 1},
        {"a Shift-JIS expression", {"\x91\xE5\x8D\xE3", "f.txt"}, "ja_JP.UTF-8", "", 1},
    };
    for (const auto& c : cases) {
        program_run run;
        run.args = c.args;
        run.files = {{"f.txt", file_text}};
        run.env = {{"LANG", c.locale}};
        const program_result r = run_sjgrep(run);
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

}  // namespace
}  // namespace sjgrep::test
