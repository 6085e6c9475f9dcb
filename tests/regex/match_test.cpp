#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "regex/match_support.h"

namespace sjgrep {
namespace {

using test::compile_for_match;
using test::held_line;
using test::match_outcome;
using test::run_match;

// Shift-JIS characters used below.
const std::string kata_a = "\x83\x41";  // ア: its trail byte is the letter A
const std::string hira_a = "\x82\xA0";  // あ
const std::string hira_i = "\x82\xA2";  // い
const std::string wide_space = "\x81\x40";
const std::string wide_equals = "\x81\x81";  // ＝: its trail byte is a lead byte
const std::string kanji_one = "\x88\xEA";    // 一
const std::string kanji_last = "\xEA\xA4";   // 龠

enum : unsigned { longest = 1, word = 2 };

struct match_case {
    std::string expression;
    std::string text;
    unsigned flags;
    std::size_t search_offset;
    int result;
    std::ptrdiff_t position;
    std::size_t length;
    int re_error;
};

// Long texts are shown by their first bytes and their length.
void PrintTo(const match_case& c, std::ostream* os) {
    const std::size_t shown = 40;
    std::string text = test::visible(c.text.substr(0, shown));
    if (c.text.size() > shown) text += "...(" + std::to_string(c.text.size()) + " bytes)";
    *os << "expression \"" << test::visible(c.expression) << "\" text \"" << text << "\" flags "
        << c.flags << " from " << c.search_offset;
}

class MatchTable : public ::testing::TestWithParam<match_case> {};

TEST_P(MatchTable, GivesResultPositionLengthAndError) {
    const match_case& c = GetParam();
    regex_engine engine;
    engine.word_mode = (c.flags & word) != 0;
    compiled_expr record = compile_for_match(engine, c.expression);
    ASSERT_TRUE(record) << "compile error " << engine.re_error;
    engine.longest_match = (c.flags & longest) != 0;
    match_outcome got = run_match(engine, record, c.text, c.search_offset);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.position, c.position);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.re_error, c.re_error);
}

// No match: result 0, null position, length 0.
constexpr std::ptrdiff_t none = -1;

INSTANTIATE_TEST_SUITE_P(Literals, MatchTable,
                         ::testing::Values(match_case{"abc", "xxabcxx", longest, 0, 1, 2, 3, 0},
                                           match_case{"abc", "ab", longest, 0, 0, none, 0, 0},
                                           match_case{"[0-9]+", "ab 123 x", longest, 0, 1, 3, 3, 0},
                                           match_case{"ab|a", "ab", 0, 0, 1, 0, 1, 0},
                                           match_case{"a|ab", "ab", 0, 0, 1, 0, 2, 0},
                                           match_case{"ab|a", "ab", longest, 0, 1, 0, 2, 0},
                                           match_case{"a|ab", "ab", longest, 0, 1, 0, 2, 0},
                                           match_case{"xab", "xaxab", longest, 1, 1, 2, 3, 0}));

// A match never starts on the trail byte of a double-byte character, whichever first state
// finds the candidate (literal run, class scan, table state).
INSTANTIATE_TEST_SUITE_P(
    DoubleByte, MatchTable,
    ::testing::Values(
        match_case{"A", kata_a, longest, 0, 0, none, 0, 0},
        match_case{"A", kata_a + "A", longest, 0, 1, 2, 1, 0},
        match_case{"[A]", kata_a + "A", longest, 0, 1, 2, 1, 0},
        match_case{"A|B", kata_a + "B", longest, 0, 1, 2, 1, 0},
        match_case{"x[" + kanji_one + "-" + kanji_last + "]", "x" + kanji_one, longest, 0, 1, 0, 3,
                   0},
        match_case{"x[" + kanji_one + "-" + kanji_last + "]", "x\xA7", longest, 0, 0, none, 0, 0},
        match_case{"[" + hira_a + wide_space + hira_i + "]", "x" + hira_a, longest, 0, 1, 1, 2, 0},
        match_case{"[" + hira_a + wide_space + hira_i + "]", "x" + wide_space, longest, 0, 1, 1, 2,
                   0},
        match_case{"[" + hira_a + wide_space + hira_i + "]", "x" + hira_i, longest, 0, 1, 1, 2, 0},
        // after a failed candidate at ＝ the scan goes on at the next character,
        // not at the trail byte that looks like a lead byte
        match_case{"[" + wide_equals + hira_a + "]x", wide_equals + hira_a + "x", longest, 0, 1, 2,
                   3, 0},
        // a lead byte before the end of the text is no character
        match_case{".", "\x82", longest, 0, 0, none, 0, 0},
        match_case{"a[^b]", "a\x82", longest, 0, 0, none, 0, 0},
        // a negated class whose single-byte range spans lead bytes still takes double-byte
        // characters: they have no item of their own in it
        match_case{"[^ -\xB1]", "x" + hira_a, longest, 0, 1, 1, 2, 0},
        match_case{"[" + hira_a + "]", "a\x82", longest, 0, 0, none, 0, 0},
        // a lead byte followed by a control byte whose value is a position kind
        // (2, a class) does not pass for a double-byte literal
        match_case{"x[" + hira_a + "]", "x\x82\x02", longest, 0, 0, none, 0, 0},
        // the byte after a lead byte that is no trail byte starts a match of its own, whether
        // the class scan or a table state looks for the candidate
        match_case{"[;]+", "\x82;", longest, 0, 1, 1, 1, 0},
        match_case{"[" + hira_a + ";]+", "\x82;", longest, 0, 1, 1, 1, 0},
        match_case{"x|[;]", "\x82;", longest, 0, 1, 1, 1, 0},
        match_case{"[\xFF]+", "\xEF\xFF", longest, 0, 1, 1, 1, 0}));

INSTANTIATE_TEST_SUITE_P(Anchors, MatchTable,
                         ::testing::Values(match_case{"ab$", "xab", longest, 0, 1, 1, 2, 0},
                                           match_case{"ab$", "xab\r", longest, 0, 1, 1, 2, 0},
                                           match_case{"ab$", "ab\rc", longest, 0, 0, none, 0, 0},
                                           match_case{"$", "abc", longest, 0, 1, 3, 0, 0},
                                           match_case{"$", "ab\r", longest, 0, 1, 2, 0, 0},
                                           match_case{"a.c", "a\rc", longest, 0, 0, none, 0, 0},
                                           match_case{"a.c", "a\nc", longest, 0, 0, none, 0, 0},
                                           match_case{"^a|b", "bxx", longest, 0, 1, 0, 1, 0},
                                           match_case{"^a|b", "ab", longest, 1, 1, 1, 1, 0},
                                           match_case{"^$", "", longest, 0, 1, 0, 0, 0},
                                           match_case{"^$", "\r", longest, 0, 1, 0, 0, 0},
                                           match_case{"^$", "a", longest, 0, 0, none, 0, 0},
                                           match_case{"^ab", "abab", longest, 1, 0, none, 0, 0},
                                           match_case{".*b", "\rab", longest, 0, 0, none, 0, 0}));

INSTANTIATE_TEST_SUITE_P(EmptyMatches, MatchTable,
                         ::testing::Values(match_case{"x*", "abc", longest, 0, 1, 0, 0, 0},
                                           match_case{"x*", "", longest, 0, 0, none, 0, 0},
                                           match_case{"x*", hira_a + hira_i, longest, 0, 0, none, 0,
                                                      0},
                                           match_case{"x*", hira_a + "b", longest, 0, 1, 2, 0, 0},
                                           match_case{"\\>", "   ", longest, 0, 0, none, 0, 0},
                                           match_case{"\\>", "ab ", longest, 0, 1, 2, 0, 0},
                                           match_case{"\\>", "ab", longest, 0, 1, 2, 0, 0}));

// Word boundaries, from \< and \> and from whole-word mode. The trail byte of ア is the letter
// A, which still does not join a word.
INSTANTIATE_TEST_SUITE_P(
    Words, MatchTable,
    ::testing::Values(match_case{"ab", "xab ab", word, 0, 1, 4, 2, 0},
                      match_case{"ab", "abc", word, 0, 0, none, 0, 0},
                      match_case{"ab", kata_a + "ab", word, 0, 1, 2, 2, 0},
                      match_case{"ab", "ab" + kata_a, word, 0, 1, 0, 2, 0},
                      match_case{"a.", "a" + hira_a + " ab", word, 0, 1, 4, 2, 0},
                      match_case{hira_a + hira_i, hira_a + hira_i, word, 0, 0, none, 0, 0},
                      match_case{"[0-9]+", "a1 22 3", word | longest, 0, 1, 3, 2, 0},
                      match_case{"\\<ab", "xab", longest, 0, 0, none, 0, 0},
                      match_case{"\\<ab", kata_a + "ab", longest, 0, 1, 2, 2, 0},
                      match_case{"ab\\>", "abc ab", longest, 0, 1, 4, 2, 0}));

// The forms that backtracking can take exponential time or deep stacks on: every pair of state
// and position is stepped at most once, so each is answered, however long the line.
INSTANTIATE_TEST_SUITE_P(
    LongTexts, MatchTable,
    ::testing::Values(
        match_case{"a*b", std::string(1003, 'a'), longest, 0, 0, none, 0, 0},
        match_case{"(a|aa)*b", std::string(30, 'a'), longest, 0, 0, none, 0, 0},
        match_case{"(a|aa)*b", std::string(10000, 'a'), longest, 0, 0, none, 0, 0},
        match_case{"(a|aa)*b", std::string(10000, 'a') + "b", longest, 0, 1, 0, 10001, 0},
        match_case{"(a|aa)*b", std::string(10000, 'a') + "b", 0, 0, 1, 0, 10001, 0},
        match_case{"(a|aa)*(b|a)", std::string(3000, 'a'), longest, 0, 1, 0, 3000, 0},
        match_case{"(a*)*b", std::string(5000, 'a'), longest, 0, 0, none, 0, 0},
        match_case{"(a|a)*c", std::string(5000, 'a') + "c", longest, 0, 1, 0, 5001, 0},
        match_case{"((ab)*|a)*c", std::string(4000, 'a') + "bc", longest, 0, 1, 0, 4002, 0},
        match_case{"((ab)*|a)*c", std::string(4000, 'a') + "b", longest, 0, 0, none, 0, 0},
        match_case{".*", std::string(2000, 'x'), longest, 0, 1, 0, 2000, 0},
        match_case{"a.*b", "a" + std::string(600, 'x'), longest, 0, 0, none, 0, 0},
        match_case{"the.*of", "the" + std::string(50000, 'x') + "of", longest, 0, 1, 0, 50005, 0},
        match_case{"the.*of", "the" + std::string(50000, 'x') + "of", 0, 0, 1, 0, 50005, 0},
        // Under word_mode a candidate inside a word is never explored, and a match ends in the
        // word of its start.
        match_case{"(a|aa)*b", std::string(10000, 'a') + " aab", longest | word, 0, 1, 10001,
                   3, 0},
        match_case{"a*", std::string(3000, 'a') + "b " + std::string(3000, 'a'),
                   longest | word, 0, 1, 3002, 3000, 0}));

// The work of a call stays within visit_after plus one step per state and position (per
// candidate start under word_mode), and the memory it grew serves the next call.
TEST(MatchWork, EveryPairIsSteppedOncePerVisitedSet) {
    const struct {
        const char* expression;
        std::string text;
        bool word_mode;
        int result_on_aab;
    } cases[] = {
        {"(a|aa)*b", std::string(20000, 'a'), false, 1},
        {"(a*)*b", std::string(20000, 'a'), false, 1},
        {"((ab)*|a)*c", std::string(20000, 'a'), false, 0},
        {"[a-z]+x", std::string(20000, 'q'), false, 0},
        {"(a|aa)*b", std::string(2000, 'a') + " " + std::string(2000, 'a'), true, 1},
    };
    for (const auto& c : cases) {
        regex_engine engine;
        engine.word_mode = c.word_mode;
        compiled_expr record = compile_for_match(engine, c.expression);
        ASSERT_TRUE(record) << c.expression;
        match_outcome got = run_match(engine, record, c.text);
        EXPECT_EQ(got.result, 0) << c.expression;
        const match_work& work = engine.matcher_memory.last_call;
        const std::size_t sets = work.separate_starts > 0 ? work.separate_starts : 1;
        EXPECT_GT(work.states, 0u) << c.expression;
        EXPECT_LE(work.expansions, engine.matcher_memory.visit_after +
                                       work.states * (c.text.size() + 1) * sets)
            << c.expression;
        // The marks of the long call are gone: a short line is searched afresh.
        EXPECT_EQ(run_match(engine, record, "aab").result, c.result_on_aab) << c.expression;
    }
}

// With the visited set from the first step, and with none (the plain backtracker), every call
// gives the same answer: the same start, the longest length, and with longest_match 0 the
// same first length, because a pair is marked when it is taken from the stack. A call that asks
// only whether there is a match gives the same result and no area.
TEST(MatchWork, VisitedSetKeepsThePlainBacktrackersAnswers) {
    const char* expressions[] = {"(a|ab)(c|bcd)(d*)", "(a|aa)*(b|a)", "(ab|a)(bc|c)*", "a*a*a*b?",
                                 "([ab]|ab)*\\>", "\\<(a|b)*", "x*", "(a|b|ab|ba)*"};
    std::mt19937 random(2026);
    const char alphabet[] = {'a', 'b', 'c', 'd', ' ', '\x83', '\x41'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    for (const char* expression : expressions) {
        for (int round = 0; round < 300; ++round) {
            std::string text;
            for (int i = round % 14; i > 0; --i)
                text += alphabet[pick(random)];
            const unsigned flags = static_cast<unsigned>(round % 4);
            match_outcome answers[2];
            for (int k = 0; k < 2; ++k) {
                regex_engine engine;
                engine.word_mode = (flags & word) != 0;
                compiled_expr record = compile_for_match(engine, expression);
                ASSERT_TRUE(record) << expression;
                engine.longest_match = (flags & longest) != 0;
                // Without a visited set these expressions need far fewer than a million steps.
                engine.matcher_memory.visit_after = k == 0 ? 0 : 1000000;
                answers[k] = run_match(engine, record, text);
                if (k == 1) {
                    ASSERT_EQ(engine.matcher_memory.last_call.states, 0u);
                }
            }
            SCOPED_TRACE(std::string(expression) + " over \"" + test::visible(text) +
                         "\" flags " + std::to_string(flags));
            EXPECT_EQ(answers[0].result, answers[1].result);
            EXPECT_EQ(answers[0].position, answers[1].position);
            EXPECT_EQ(answers[0].length, answers[1].length);
            // Asked only whether there is a match, it gives the result alone.
            regex_engine engine;
            engine.word_mode = (flags & word) != 0;
            compiled_expr record = compile_for_match(engine, expression);
            engine.longest_match = (flags & longest) != 0;
            match_outcome any = run_match(engine, record, text, 0, match_goal::any);
            EXPECT_EQ(any.result, answers[1].result);
            EXPECT_EQ(any.position, -1);
            EXPECT_EQ(any.length, 0u);
        }
    }
}

// Memory that cannot be had ends the call with -9, whether the stack or the visited set needs
// it; nothing else does.
TEST(MatchErrors, NoMemoryGivesMinusNine) {
    for (std::size_t limit : {std::size_t{0}, std::size_t{4096}}) {
        regex_engine engine;
        compiled_expr record = compile_for_match(engine, "(a|aa)*b");
        ASSERT_TRUE(record) << engine.re_error;
        engine.matcher_memory.byte_limit = limit;
        match_outcome got = run_match(engine, record, std::string(10000, 'a'));
        EXPECT_EQ(got.result, -9) << limit;
        EXPECT_EQ(got.re_error, -9) << limit;
    }
}

// The whole-word test of a match is made on every call while word_mode is set, also for an
// expression compiled without the word boundaries.
TEST(MatchWords, WordModeAtMatchTimeRejectsPartsOfWords) {
    regex_engine engine;
    compiled_expr record = compile_for_match(engine, "ab");
    ASSERT_TRUE(record);
    engine.word_mode = 1;
    EXPECT_EQ(run_match(engine, record, "xab ab").position, 4);
    EXPECT_EQ(run_match(engine, record, "abc").result, 0);
    EXPECT_EQ(run_match(engine, record, kata_a + "ab").position, 2);
    engine.word_mode = 0;
    EXPECT_EQ(run_match(engine, record, "xab ab").position, 1);
}

// A table-state record that has not been through the first-state rewrite has no end
// sentinel; the scan still stops at the end of the text.
TEST(MatchScan, RecordWithoutTheEndSentinelStopsAtTheTextEnd) {
    regex_engine engine;
    build_word_table(engine.word_table);
    compiled_expr record = compile_expr(engine, "ab|cd$");
    ASSERT_TRUE(record);
    EXPECT_EQ(run_match(engine, record, "xxcd").position, 2);
    EXPECT_EQ(run_match(engine, record, "xxc").result, 0);
}

// re_error is left as it was by a call that meets no error.
TEST(MatchErrors, ReErrorIsNeverCleared) {
    regex_engine engine;
    compiled_expr record = compile_for_match(engine, "abc");
    ASSERT_TRUE(record);
    engine.re_error = RE_NO_ROOM;
    match_outcome got = run_match(engine, record, "xabc");
    EXPECT_EQ(got.result, 1);
    EXPECT_EQ(got.re_error, RE_NO_ROOM);
}

// The trail-byte test agrees with a walk of the characters from the line start, on random
// bytes rich in lead bytes.
TEST(InsideDoubleByte, AgreesWithAWalkFromTheLineStart) {
    std::mt19937 random(7);
    const std::uint8_t alphabet[] = {0x41, 0x81, 0x82, 0x9F, 0xA0, 0xB1, 0xE0, 0xFC, 0x20};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes(1 + round % 12);
        for (auto& b : bytes)
            b = alphabet[pick(random)];
        const std::uint8_t* line = bytes.data();
        for (std::size_t p = 0; p < bytes.size(); ++p) {
            std::size_t q = 0;
            while (q < p)
                q += is_lead_byte(line[q]) ? 2 : 1;
            ASSERT_EQ(inside_double_byte(line, line + p), q > p)
                << "round " << round << " at " << p;
        }
    }
}

}  // namespace
}  // namespace sjgrep
