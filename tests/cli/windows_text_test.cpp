// The Windows build with the system's UTF-16 text end to end: an argument that CP932 cannot hold
// is refused, the characters pasted from the web that CP932 holds under another code take that
// code (¥ as a character, not an escape, in an expression), and a file name met in a walk that
// CP932 cannot hold is named in a message. Skipped on POSIX, where arguments and names are the
// system's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/io.h"
#include "support/run_program.h"

namespace sjgrep {
namespace {

using test::program_result;
using test::program_run;
using strings = std::vector<std::string>;

// 東京 in CP932.
const std::string tokyo = "\x93\x8C\x8B\x9E";

class WindowsText : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!arguments_are_cp932)
            GTEST_SKIP() << "the arguments and file names are the system's bytes on POSIX";
    }
};

// A run whose arguments are typed in UTF-8 (and reach the command line as UTF-16).
program_result run_typed(const strings& words, const std::map<std::string, std::string>& files,
                         std::function<void(const std::filesystem::path&)> prepare = nullptr) {
    program_run run;
    run.args = words;
    run.args_in_utf8 = true;
    run.files = files;
    run.prepare = std::move(prepare);
    return test::run_sjgrep(run);
}

TEST_F(WindowsText, AnArgumentThatCp932CannotHoldIsRefused) {
    const std::map<std::string, std::string> files = {{"f", "Tokyo " + tokyo + "\r\n"}};
    const struct {
        strings words;
        std::string err;
    } rows[] = {
        // Once a '?' that matched any character: x♡ found "Tokyo 東京".
        {{"-c", "x\u2661", "f"}, "sjgrep: argument 2: U+2661 has no Shift-JIS form\n"},
        {{"x", "f\U0001F600"}, "sjgrep: argument 2: U+1F600 has no Shift-JIS form\n"},
        {{"\"a \u2661\"", "f"}, "sjgrep: argument 1: U+2661 has no Shift-JIS form\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.words));
        const program_result r = run_typed(row.words, files);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 2);
    }
}

// 〜 (U+301C), − (U+2212), — (U+2014) and ¥ (U+00A5) take the codes that -u gives them: ～, －, ―
// and 0x5C, which an expression holds as the character, not as the start of an escape; in a
// file name ¥ is the path separator that a CP932 text writes with it.
TEST_F(WindowsText, CharactersPastedFromTheWebTakeTheirCp932Codes) {
    // ～, － and ― in CP932; a line of plain digits, which a '?' in their place would match.
    const std::string wave = "\x81\x60", minus = "\x81\x7C", bar = "\x81\x5C";
    const std::string text = "1" + wave + "2\r\n3" + minus + "4\r\n5" + bar + "6\r\n123456\r\n";
    const std::map<std::string, std::string> files = {
        {"f", text + "\\1,000\r\n1,000\r\n"},
        {"sub/g", "x\r\n"},
        {"p", "\xE3\x80\x9C\n"},  // 〜 in UTF-8
    };
    const struct {
        strings words;
        std::string out;
    } rows[] = {
        {{"-h", "1\u301C2", "f"}, "1" + wave + "2\r\n"},
        {{"-h", "3\u22124", "f"}, "3" + minus + "4\r\n"},
        {{"-h", "5\u20146", "f"}, "5" + bar + "6\r\n"},
        {{"-h", "\u00A51,000", "f"}, "\\1,000\r\n"},  // not the octal escape \1
        {{"-h", "-F", "\u00A51", "f"}, "\\1,000\r\n"},
        {{"-h", "\"\u00A5\"", "f"}, "\\1,000\r\n"},  // no backslash before the closing quote
        {{"-h", "x", "sub\u00A5g"}, "x\r\n"},
        // -u writes its output in UTF-8: ～ is U+FF5E there.
        {{"-u", "-h", "-f", "p", "f"},
         "1\xEF\xBD\x9E"
         "2\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.words));
        const program_result r = run_typed(row.words, files);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(WindowsText, AFileNameThatCp932CannotHoldIsNamedInTheWalk) {
    const auto add_heart_file = [](const std::filesystem::path& dir) {
        std::ofstream(dir / L"d" / L"a\u2661.txt", std::ios::binary) << "x\r\n";
    };
    const program_result r = run_typed({"--grep-style", "--recursive", "x", "d"},
                                       {{"d/b.txt", "x\r\n"}}, add_heart_file);
    EXPECT_EQ(r.out, "d\\b.txt:x\r\n");
    EXPECT_EQ(r.err, "sjgrep: d\\a?.txt: name has no Shift-JIS form\n");
    EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace sjgrep
