// The program on a UTF-8 terminal, end to end: -u reads the expressions, pattern files and the
// replacement as UTF-8 and writes the input's text and the file names as UTF-8; text that is not
// UTF-8 or that code page 932 cannot hold is refused; and without -u, a UTF-8 expression that finds
// nothing gets a hint.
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

// A character typed beyond ASCII that CP932 writes as a byte of the syntax is the character, not
// the operator: the yen sign U+00A5 is 0x5C there and the overline U+203E 0x7E. In expressions
// typed and in pattern files; a replacement is literal already, and -F escapes every byte itself.
// (Windows takes the arguments from its command line, with a test of its own.)
TEST(Utf8, TypedCharactersThatBecomeSyntaxBytesAreLiteral) {
    if (arguments_are_cp932) GTEST_SKIP() << "-u converts no argument on Windows";
    const std::string yen = "\xC2\xA5";
    const std::string overline = "\xE2\x80\xBE";
    const std::map<std::string, std::string> files = {
        {"f", "\\1,000\r\n2,000\r\na~b\r\n5\\,6\r\n"}, {"p", yen + ",\n"}, {"q", yen + "\n"}};
    const utf8_case cases[] = {
        {"an octal escape no more", {"-u", "-h", yen + "1,000", "f"}, {}, "\\1,000\r\n", "", 0},
        {"not an escaped comma", {"-u", "-h", yen + ",", "f"}, {}, "5\\,6\r\n", "", 0},
        {"the overline", {"-u", "-h", "a" + overline + "b", "f"}, {}, "a~b\r\n", "", 0},
        {"under -F", {"-u", "-h", "-F", yen + "1", "f"}, {}, "\\1,000\r\n", "", 0},
        {"under -z", {"-u", "-h", "-z", yen + "1", "f"}, {}, "\\1,000\r\n", "", 0},
        {"a pattern file", {"-u", "-h", "-f", "p", "f"}, {}, "5\\,6\r\n", "", 0},
        {"the replacement",
         {"-u", "-s", yen, yen + yen, "f"},
         {},
         "\\\\1,000\r\n2,000\r\na~b\r\n5\\\\,6\r\n",
         "",
         0},
        {"without -u the bytes as typed", {"-h", "-f", "q", "f"}, {}, "", "", 1},
    };
    for (const auto& c : cases) {
        program_run run;
        run.args = c.args;
        run.files = files;
        const program_result r = run_sjgrep(run);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

// The hint comes only on a UTF-8 locale, without -u, for a UTF-8 expression, when it matched no
// line or did not compile; the status stays what it was.
// Under -u the file names are written in UTF-8 too, in lines, headers and messages: a name in
// CP932 is converted, one in UTF-8 (POSIX) kept; the names that --null ends stay bytes.
TEST(Utf8, FileNamesInUtf8) {
    const std::string hyou_sjis = "\x95\x5C", hyou_utf8 = "\xE8\xA1\xA8";
    const std::string sjis_name = "t/" + hyou_sjis + ".txt", utf8_name = "t/" + hyou_utf8 + "8.txt";
    // Windows names are CP932 always: there the tree has the CP932 name alone.
    const bool utf8_names = !paths_are_cp932;
    std::map<std::string, std::string> files = {{sjis_name, tokyo_sjis + "\n"}};
    if (utf8_names) files[utf8_name] = tokyo_sjis + "\n";
    // The walk joins the names below "t" as the platform does.
    const std::string walked_utf8 = std::string("t") + path_separator + hyou_utf8;
    const std::string walked_sjis = std::string("t") + path_separator + hyou_sjis + ".txt";
    const std::string second = utf8_names ? walked_utf8 + "8.txt" : "";
    const auto lines = [&](const std::string& converted_first) {
        return converted_first + ":" + tokyo_utf8 + "\n" +
               (utf8_names ? second + ":" + tokyo_utf8 + "\n" : "");
    };
    const utf8_case cases[] = {
        {"names before lines",
         {"-u", "--grep-style", "--recursive", tokyo_utf8, "t"},
         files,
         lines(walked_utf8 + ".txt"),
         "",
         0},
        {"names of --null as they are",
         {"-u", "--grep-style", "--recursive", "--null", "-l", tokyo_utf8, "t"},
         files,
         walked_sjis + std::string(1, '\0') + (utf8_names ? second + std::string(1, '\0') : ""),
         "",
         0},
        {"the header and the echo",
         {"-u", "-R", "-c", tokyo_utf8, sjis_name},
         files,
         "Re= \"" + tokyo_utf8 + "\"\r\nFile= \"t/" + hyou_utf8 + ".txt\"\r\nFile t/" + hyou_utf8 +
             ".txt:\r\n1 lines match\r\n",
         "",
         0},
        {"a message",
         {"-u", "--grep-style", "-c", tokyo_utf8, sjis_name, "t/" + hyou_sjis + "x"},
         files,
         "t/" + hyou_utf8 + ".txt:1\n",
         "sjgrep: t/" + hyou_utf8 + "x: No such file or directory\n",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_run run;
        for (const std::string& arg : c.args)
            run.args.push_back(as_typed(arg));
        run.files = c.files;
        const program_result r = run_sjgrep(run);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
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
        {"a UTF-8 line found", {osaka_utf8, "u.txt"}, "ja_JP.UTF-8", "", 0},
        // Under -v what tells is whether the expression matched, not whether a line was
        // selected.
        {"-v, every line matched", {"-v", ".", "-e", tokyo_utf8, "f.txt"}, "ja_JP.UTF-8", "", 1},
        {"-v, nothing matched", {"-v", "-c", tokyo_utf8, "f.txt"}, "ja_JP.UTF-8", hint, 0},
        {"an ASCII expression", {"zzz", "f.txt"}, "ja_JP.UTF-8", "", 1},
        {"a Shift-JIS expression", {"\x91\xE5\x8D\xE3", "f.txt"}, "ja_JP.UTF-8", "", 1},
        // A 0 byte is a character of a pattern-file line: the whole line is looked at.
        {"UTF-8 after a 0 byte", {"-f", "nul-first.txt", "f.txt"}, "ja_JP.UTF-8", hint, 1},
        {"Shift-JIS after a 0 byte", {"-f", "nul-then-sjis.txt", "f.txt"}, "ja_JP.UTF-8", "", 1},
    };
    for (const auto& c : cases) {
        program_run run;
        run.args = c.args;
        run.files = {{"f.txt", file_text},
                     {"u.txt", "x\r\n" + osaka_utf8 + "\r\n"},
                     {"nul-first.txt", std::string(1, '\0') + tokyo_utf8 + "\n"},
                     {"nul-then-sjis.txt", tokyo_utf8 + std::string(1, '\0') + "\x91\xE5\n"}};
        run.env = {{"LANG", c.locale}};
        const program_result r = run_sjgrep(run);
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

}  // namespace
}  // namespace sjgrep::test
