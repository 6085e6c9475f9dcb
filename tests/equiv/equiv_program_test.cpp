// -i and -z through the program: which lines of a small input each expression selects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sjis_text.h"
#include "support/run_program.h"

namespace sjgrep {
namespace {

using test::sjis;

// Standard error stays in text mode, which writes a CR before every LF.
const std::string re_error_message = "Re error\r\r\n";

struct selection_case {
    std::u32string expression;
    std::vector<std::u32string> selected;      // lines the expression must select
    std::vector<std::u32string> not_selected;  // lines it must leave out
};

// Runs `option expression` over standard input holding the selected lines, then the others,
// and expects exactly the selected lines on standard output.
void expect_selection(const std::string& option, const std::vector<selection_case>& cases) {
    for (const selection_case& c : cases) {
        std::string input, expected;
        for (const std::u32string& line : c.selected)
            expected += sjis(line) + "\n";
        input = expected;
        for (const std::u32string& line : c.not_selected)
            input += sjis(line) + "\n";
        test::program_result r = test::run_sjgrep({option, sjis(c.expression)}, input);
        EXPECT_EQ(r.out, expected) << option << " for expression #" << (&c - cases.data());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.selected.empty() ? 1 : 0);
    }
}

TEST(FuzzySearch, FindsTheFormsTheTableJoinsAndNoOthers) {
    expect_selection("-z", {
                               {U"$", {U"5$", U"5＄"}, {U"5", U"5\\"}},
                               {U"\\$", {U"5$"}, {U"5＄", U"5"}},  // an escaped $ is only itself
                               {U"a b", {U"a b", U"Ａ　ｂ", U"a\tB"}, {U"ab", U"a  b"}},
                               {U"a\tb", {U"a\tb"}, {U"a b", U"a　b"}},
                               {U"ア", {U"ア", U"あ", U"ｱ"}, {U"ァ", U"ぁ", U"ｧ"}},
                               {U"イ", {U"ィ", U"ぃ", U"ｨ", U"い", U"ｲ"}, {U"ア"}},
                               {U"ブ", {U"ヴ", U"ｳﾞ", U"う゛", U"ﾌﾞ", U"ぶ"}, {U"フ", U"ウ"}},
                               {U"ワ", {U"ウァ", U"うぁ", U"ｳｧ", U"ﾜ"}, {U"ウ", U"ァ"}},
                               {U"ガ", {U"ｶﾞ", U"が"}, {U"カ", U"ｶ"}},
                               {U"１-ａ", {U"1-a", U"１ーＡ", U"1～A"}, {U"1a", U"1_a"}},
                               {U"[a-c]x", {U"bx", U"bｘ"}, {U"Bx", U"ｂx"}},
                               {U"漢ｱ", {U"漢ｱ", U"漢ア", U"漢あ"}, {U"漢ァ", U"漢"}},
                           });
}

TEST(CaseInsensitiveSearch, FoldsAsciiAndFullWidthLettersOnly) {
    expect_selection("-i", {
                               {U"abc", {U"xABCx", U"aBc"}, {U"ａｂｃ", U"ab c"}},
                               {U"Ａ", {U"Ａ", U"ａ"}, {U"A", U"a"}},
                               {U"xＡ", {U"Xａ", U"xＡ"}, {U"xA"}},
                               {U"あ", {U"あ"}, {U"ア", U"ｱ"}},
                               {U"１", {U"１"}, {U"1"}},
                               {U"[a]", {U"a"}, {U"A"}},  // a class is left as written
                           });
}

// The prefilter literal comes from the expression as typed, compared without regard to ASCII
// case: lines that match only through the rewriting are still found, in files as on input.
TEST(CaseInsensitiveSearch, FindsMatchesBehindThePrefilter) {
    test::program_run run;
    run.args = {"-i", "-c", "hello", "in.txt"};
    std::string filler;  // puts the last line into a later block
    for (int i = 0; i < 3000; ++i)
        filler += "no match\n";
    run.files["in.txt"] = "HeLLo world\nnothing\nsay hello\n" + filler + "HELLO\n";
    test::program_result r = test::run_sjgrep(run);
    EXPECT_EQ(r.out, "File in.txt:\r\n3 lines match\r\n");
    EXPECT_EQ(r.status, 0);
}

TEST(EquivalenceSearch, ARewriteThatCannotCompileIsAnError) {
    for (const std::string& option : {std::string("-i"), std::string("-z")}) {
        for (const std::string& expression : {std::string("abc\\"), std::string("[abc")}) {
            test::program_result r = test::run_sjgrep({option, expression}, "abc\n");
            EXPECT_EQ(r.err, re_error_message) << option << " " << expression;
            EXPECT_EQ(r.out, "");
        }
    }
    // 63 letters pass the length limit as typed, but not once each is rewritten to four bytes.
    EXPECT_EQ(test::run_sjgrep({"-i", std::string(63, 'q')}, "q\n").err, re_error_message);
    EXPECT_EQ(test::run_sjgrep({std::string(63, 'q')}, "q\n").err, "");
}

}  // namespace
}  // namespace sjgrep
