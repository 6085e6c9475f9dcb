// -i and -z through the program: which lines of an input each expression selects, and where a
// rewritten expression meets the length limit.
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

// Expressions that spell the same word in half-width or full-width katakana, in hiragana or
// with either blank select the same lines: every expression of a group selects exactly the
// group's lines.
TEST(FuzzySearch, HalfWidthFullWidthAndHiraganaSpellingsSelectTheSameLines) {
    struct spelling_group {
        std::vector<std::u32string> expressions;
        std::vector<std::u32string> selected;
        std::vector<std::u32string> not_selected;
    };
    const spelling_group groups[] = {
        {{U"ｺｰﾋｰ", U"コーヒー", U"こーひー"},
         {U"コーヒー", U"ｱｲｽｺｰﾋｰ", U"こーひー", U"コ－ヒ～"},
         {U"コーヒ", U"ｺﾋｰ", U"ｺｰﾋ"}},
        {{U"ﾀｶﾊｼ ｿﾌｨｱ", U"タカハシ　ソフィア", U"たかはし そふぃあ", U"ﾀｶﾊｼ　ｿﾌｨｱ"},
         {U"タカハシ　ソフィア", U"ﾀｶﾊｼ ｿﾌｨｱ", U"たかはし　そふぃあ", U"タカハシ\tソフイア"},
         {U"タカハシソフィア", U"タカハシ  ソフィア", U"タカハシ　ソフア"}},
        {{U"ｶﾞｯｺｳ", U"ガッコウ", U"がっこう"},
         {U"ガッコウ", U"ｶﾞｯｺｳ", U"がつこう"},
         {U"カッコウ", U"ｶｯｺｳ", U"ｶﾞｯｺ"}},
        {{U"ﾊﾟﾝ", U"パン", U"ぱん"}, {U"パン", U"ﾊﾟﾝ", U"ぱん"}, {U"ハン", U"バン", U"ﾊﾞﾝ", U"ﾊﾝ"}},
        // The ヴ spellings of the voiced ha-row join it both ways.
        {{U"ﾊﾞｲｵﾘﾝ", U"バイオリン", U"ばいおりん", U"ヴァイオリン", U"ｳﾞｧｲｵﾘﾝ", U"う゛ぁいおりん"},
         {U"バイオリン", U"ﾊﾞｲｵﾘﾝ", U"ヴァイオリン", U"ｳﾞｧｲｵﾘﾝ", U"う゛ぁいおりん"},
         {U"ハイオリン", U"パイオリン", U"ヴイオリン", U"ブァイオリン"}},
        {{U"ヴ", U"ｳﾞ", U"う゛", U"ブ", U"ぶ", U"ﾌﾞ"},
         {U"ヴ", U"ｳﾞ", U"う゛", U"ブ", U"ぶ", U"ﾌﾞ"},
         {U"ウ", U"ｳ", U"フ", U"バ"}},
        {{U"｢ﾃｽﾄ｣｡", U"「テスト」。"}, {U"「テスト」。", U"｢ﾃｽﾄ｣｡", U"『てすと』."}, {U"テスト"}},
        {{U"a　b", U"a b"}, {U"a b", U"Ａ　ｂ", U"a\tB"}, {U"ab", U"a  b"}},
    };
    for (const spelling_group& group : groups) {
        SCOPED_TRACE("group #" + std::to_string(&group - groups));
        std::vector<selection_case> cases;
        for (const std::u32string& expression : group.expressions)
            cases.push_back({expression, group.selected, group.not_selected});
        expect_selection("-z", cases);
    }
}

// A ﾞ or ﾟ joins the half-width kana before it only when the two spell one kana; anywhere else
// it is a character of its own and matches only itself. Escapes and classes are taken as
// written.
TEST(FuzzySearch, HalfWidthMarksJoinOnlyTheKanaTheySpell) {
    expect_selection("-z", {
                               {U"ﾞｶ", {U"ﾞｶ", U"ﾞカ", U"xﾞか"}, {U"ｶ", U"ガ", U"゛カ"}},
                               {U"ﾟ", {U"ﾟ", U"ﾊﾟ"}, {U"ﾞ", U"パ"}},
                               {U"ｱﾞ", {U"ｱﾞ", U"アﾞ", U"あﾞ"}, {U"ア", U"ｱ"}},
                               {U"ｶﾟ", {U"ｶﾟ", U"カﾟ"}, {U"ガ", U"ｶﾞ", U"カ"}},
                               {U"ｶﾞﾞ", {U"ｶﾞﾞ", U"ガﾞ", U"がﾞ"}, {U"ガ", U"ｶﾞ"}},
                               {U"ﾜﾞ", {U"ﾜﾞ", U"ワﾞ"}, {U"ワ"}},
                               // a full-width kana takes no half-width mark
                               {U"カﾞ", {U"カﾞ", U"ｶﾞ"}, {U"ガ", U"が"}},
                               // the joined kana is one atom for the operator after it
                               {U"xｶﾞ+y", {U"xガがy", U"xｶﾞｶﾞy"}, {U"xｶﾞﾞy", U"xｶy"}},
                               {U"ｶ\\ﾞ", {U"ｶﾞ", U"カﾞ"}, {U"ガ", U"が"}},
                               {U"[ｺ]ｰ", {U"ｺー", U"ｺｰ"}, {U"コー", U"こー"}},
                               {U"[ｶﾞ]", {U"ｶ", U"ﾞ"}, {U"ガ", U"カ"}},
                           });
}

// The lines that match only through the rewriting of a half-width expression are found in a
// file too, where the prefilter looks for the spellings of the first characters, also in a later
// block.
TEST(FuzzySearch, FindsHalfWidthMatchesBehindThePrefilter) {
    std::string filler;
    for (int i = 0; i < 3000; ++i)
        filler += sjis(U"コーラ　ｺｰﾗ　ひーたー\n");
    const std::string input = sjis(U"コーヒー\nｺｰﾋｰ\n") + filler +
                              sjis(U"こーひー\nタカハシ　ソフィア\n") + filler +
                              sjis(U"ﾀｶﾊｼ ｿﾌｨｱ\nたかはし\tそふぃあ\n");
    const struct {
        std::u32string expression;
        const char* count;
    } cases[] = {
        {U"ｺｰﾋｰ", "3"},      {U"コーヒー", "3"},           {U"こーひー", "3"},
        {U"ﾀｶﾊｼ ｿﾌｨｱ", "3"}, {U"タカハシ　ソフィア", "3"}, {U"ﾀｶﾊｼ　ｿﾌｨｱ", "3"},
    };
    for (const auto& c : cases) {
        test::program_result r =
            test::run_sjgrep({"-z", "-c", sjis(c.expression), "in.txt"}, "", {{"in.txt", input}});
        EXPECT_EQ(r.out, std::string("File in.txt:\r\n") + c.count + " lines match\r\n")
            << "expression #" << (&c - cases);
        EXPECT_EQ(r.status, 0);
    }
}

TEST(CaseInsensitiveSearch, FoldsAsciiAndFullWidthLettersOnly) {
    expect_selection("-i", {
                               {U"abc", {U"xABCx", U"aBc"}, {U"ａｂｃ", U"ab c"}},
                               {U"Ａ", {U"Ａ", U"ａ"}, {U"A", U"a"}},
                               {U"xＡ", {U"Xａ", U"xＡ"}, {U"xA"}},
                               {U"あ", {U"あ"}, {U"ア", U"ｱ"}},
                               {U"１", {U"１"}, {U"1"}},
                               {U"ｱ", {U"ｱ"}, {U"ア", U"あ"}},  // no widths or kana joined
                               {U"ｶﾞ", {U"ｶﾞ"}, {U"ガ"}},
                               {U"a　b", {U"a　b", U"A　B"}, {U"a b"}},
                           });
}

// Letters inside a class fold too, each in its own width, in ranges and in negated classes.
// The lines are those that GNU grep -i selects in the CP932 locale; a class with an escape,
// which grep's classes do not know, was given to grep in grep's spelling ([]l] for [\]l],
// [a-c] for [\141-c], [ac-] for [a\-c]).
TEST(CaseInsensitiveSearch, FoldsTheLettersOfClasses) {
    expect_selection("-i",
                     {
                         {U"[l]inux",
                          {U"Linux", U"linux", U"LINUX", U"GNU/lInUx"},
                          {U"inux", U"ｌinux", U"1inux"}},
                         {U"[a-c]x", {U"ax", U"BX", U"cX"}, {U"dx", U"ａx", U"x"}},
                         // a negated class leaves out both cases
                         {U"[^a-z]", {U"ABC1", U"A B", U"ＡＢ", U"aBｃ"}, {U"ABC", U"abc", U"XyZ"}},
                         {U"[^a]", {U"b"}, {U"a", U"A", U"aA"}},
                         {U"[ａ-ｃ]", {U"ａ", U"Ｂ", U"xｃ"}, {U"a", U"B", U"ｄ", U"Ｄ"}},
                         {U"^[^ａ-ｃ]*$", {U"Ｄ", U"ｄ"}, {U"ａ", U"Ａ"}},
                         // ranges that span letters and other characters
                         {U"^[0-Z]+$", {U"abc", U"XYZ", U"q9"}, {U"a b", U"ａ"}},
                         {U"^[0-z]+$", {U"a1B", U"Zz9"}, {U"a b", U"ａ"}},
                         // escapes: a ] member, an octal a, a hyphen that makes no range
                         {U"[\\]l]inux", {U"]inux", U"Linux", U"linux"}, {U"inux", U"\\inux"}},
                         {U"[\\141-c]x", {U"ax", U"Bx", U"CX"}, {U"dx"}},
                         {U"[a\\-c]x", {U"AX", U"-x", U"Cx"}, {U"bx"}},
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

// A half-width expression grows as much as its full-width twin when it is rewritten, so the
// length limit that applies to the rewritten text takes both at the same length: 35 kana
// rewritten to 7 bytes each (245) compile, 36 (252) do not; 22 voiced kana rewritten to 11 bytes
// each (242) compile, 23 (253) do not.
TEST(FuzzySearch, HalfWidthExpressionsMeetTheLengthLimitWhereTheirTwinsDo) {
    const struct {
        std::u32string half, full;
        int count;
        bool compiles;
    } cases[] = {
        {U"ｱ", U"ア", 35, true},
        {U"ｱ", U"ア", 36, false},
        {U"ｶﾞ", U"ガ", 22, true},
        {U"ｶﾞ", U"ガ", 23, false},
    };
    for (const auto& c : cases) {
        std::u32string half, full;
        for (int i = 0; i < c.count; ++i) {
            half += c.half;
            full += c.full;
        }
        const std::string line = sjis(full) + "\n";
        for (const std::u32string& expression : {half, full}) {
            test::program_result r = test::run_sjgrep({"-z", sjis(expression)}, line);
            EXPECT_EQ(r.err, c.compiles ? "" : re_error_message) << sjis(expression);
            EXPECT_EQ(r.out, c.compiles ? line : "") << sjis(expression);
            EXPECT_EQ(r.status, c.compiles ? 0 : 2) << sjis(expression);
        }
    }
}

}  // namespace
}  // namespace sjgrep
