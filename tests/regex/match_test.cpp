// The matcher, re_match: hand-written cases of what a call finds (start, length, result and
// re_error) for literals, double-byte characters, anchors, empty matches, word boundaries and
// long texts, each run through every engine (the plain backtracker, the visited set from the
// first step and at its default, the automaton asked only whether there is a match, and the
// reference matcher); the bound on a call's work and the visited set's agreement with the
// plain backtracker on random texts; memory failures; the trail-byte test; and, last, the
// former bugs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "regex/match_steps.h"
#include "regex/match_support.h"
#include "regex/reference_matcher.h"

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

// No match: result 0, null position, length 0.
constexpr std::ptrdiff_t none = -1;

// The engines a row of the table runs through. Each is a test of its own, so a failure names
// the engine.
enum class engine {
    backtracker,         // match_goal::area with no visited set: the plain backtracker
    visited_from_start,  // match_goal::area, the visited set from the first step
    visited_default,     // match_goal::area, the visited set after its usual first steps
    automaton,           // match_goal::any: the lazily built automaton, whether a match exists
    reference,           // the reference matcher
};

// An engine that cannot run a row, and why. The automaton so named declines the record (or
// the call) and leaves it to the backtracker, which then answers the match_goal::any call: the
// row checks that it declined and that the answer is the row's. Any other engine so named does
// not run the row.
struct not_run {
    engine which;
    const char* why;
};

// One call of re_match and what it gives. The expression is compiled for searching, under
// whole-word mode when `word` is set, which the call then uses too.
struct match_case {
    std::string expression;
    std::string text;
    bool longest = true;   // the longest match at the leftmost start, not the first found
    bool word = false;     // whole-word mode
    std::size_t from = 0;  // the search start, as an offset into the text
    int result = 0;
    std::ptrdiff_t position = none;
    std::size_t length = 0;
    int re_error = 0;
    std::vector<not_run> cannot_run = {};
};

// Reasons the automaton declines a row.
constexpr const char* whole_words = "whole-word mode";
constexpr const char* plain_string = "a plain string";
constexpr const char* anchor = "a line anchor";
constexpr const char* leading_dot_star = "a leading .*, which the compiler anchors";
constexpr const char* word_boundary = "a word boundary";
// Why the plain backtracker cannot run a row.
constexpr const char* exponential = "exponential time without a visited set";

const not_run* reason_not_run(const match_case& c, engine which) {
    for (const not_run& n : c.cannot_run) {
        if (n.which == which) return &n;
    }
    return nullptr;
}

// Long texts are shown by their first bytes and their length.
void PrintTo(const match_case& c, std::ostream* os) {
    const std::size_t shown = 40;
    std::string text = test::visible(c.text.substr(0, shown));
    if (c.text.size() > shown) text += "...(" + std::to_string(c.text.size()) + " bytes)";
    *os << "expression \"" << test::visible(c.expression) << "\" text \"" << text << "\""
        << (c.longest ? " longest" : " first") << (c.word ? " word" : "") << " from " << c.from;
}

class MatchTable : public ::testing::TestWithParam<match_case> {};

// The backtracker, with its visited set from step `visit_after` on (the maximum: none), gives
// the row's result, start, length and re_error.
void expect_backtracker_answer(const match_case& c, std::size_t visit_after) {
    regex_engine engine;
    compiled_expr record = compile_for_match(engine, c.expression, {c.word});
    ASSERT_TRUE(record) << "compile error " << engine.re_error;
    engine.matcher_memory.visit_after = visit_after;
    match_outcome got = run_match(engine, record, c.text, c.from, match_options{c.word, c.longest});
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.position, c.position);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.re_error, c.re_error);
    EXPECT_FALSE(engine.matcher_memory.last_call.automaton);
}

TEST_P(MatchTable, Backtracker) {
    const match_case& c = GetParam();
    if (const not_run* n = reason_not_run(c, engine::backtracker)) GTEST_SKIP() << n->why;
    expect_backtracker_answer(c, std::numeric_limits<std::size_t>::max());
}

TEST_P(MatchTable, VisitedSetFromTheFirstStep) {
    expect_backtracker_answer(GetParam(), 0);
}

TEST_P(MatchTable, VisitedSetAtItsDefault) {
    expect_backtracker_answer(GetParam(), match_memory{}.visit_after);
}

// Asked only whether there is a match, the automaton gives the row's result and no area, or,
// where the row says it declines, the backtracker does.
TEST_P(MatchTable, Automaton) {
    const match_case& c = GetParam();
    regex_engine engine;
    compiled_expr record = compile_for_match(engine, c.expression, {c.word});
    ASSERT_TRUE(record) << "compile error " << engine.re_error;
    match_options options{c.word, c.longest};
    options.goal = match_goal::any;
    match_outcome got = run_match(engine, record, c.text, c.from, options);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.position, none);
    EXPECT_EQ(got.length, 0u);
    EXPECT_EQ(got.re_error, c.re_error);
    const not_run* declined = reason_not_run(c, engine::automaton);
    EXPECT_EQ(engine.matcher_memory.last_call.automaton, declined == nullptr)
        << (declined != nullptr ? "expected to decline: " + std::string(declined->why)
                                : std::string("expected the automaton to answer"));
}

// The reference matcher gives the row's answer too: the same start, and the row's length as its
// longest one (or, for the first match found, as one of its lengths).
TEST_P(MatchTable, ReferenceMatcher) {
    const match_case& c = GetParam();
    if (const not_run* n = reason_not_run(c, engine::reference)) GTEST_SKIP() << n->why;
    test::ref_node tree;
    ASSERT_TRUE(test::parse_reference(c.expression, tree))
        << "syntax the reference does not model: name the row's reason in cannot_run";
    ASSERT_EQ(test::render(tree), c.expression);
    std::uint8_t word_table[256] = {};
    build_word_table(word_table);
    const test::ref_result want = test::reference_match(tree, c.text, c.from, c.word, word_table);
    EXPECT_EQ(want.found, c.result == 1);
    if (!want.found || c.result != 1) return;
    EXPECT_EQ(static_cast<std::ptrdiff_t>(want.position), c.position);
    if (c.longest) {
        EXPECT_EQ(want.lengths.back(), c.length);
    } else {
        EXPECT_NE(std::find(want.lengths.begin(), want.lengths.end(), c.length),
                  want.lengths.end());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Literals, MatchTable,
    ::testing::Values(
        match_case{.expression = "abc",
                   .text = "xxabcxx",
                   .result = 1,
                   .position = 2,
                   .length = 3,
                   .cannot_run = {{engine::automaton, plain_string}}},
        match_case{
            .expression = "abc", .text = "ab", .cannot_run = {{engine::automaton, plain_string}}},
        match_case{
            .expression = "[0-9]+", .text = "ab 123 x", .result = 1, .position = 3, .length = 3},
        match_case{.expression = "ab|a",
                   .text = "ab",
                   .longest = false,
                   .result = 1,
                   .position = 0,
                   .length = 1},
        match_case{.expression = "a|ab",
                   .text = "ab",
                   .longest = false,
                   .result = 1,
                   .position = 0,
                   .length = 2},
        match_case{.expression = "ab|a", .text = "ab", .result = 1, .position = 0, .length = 2},
        match_case{.expression = "a|ab", .text = "ab", .result = 1, .position = 0, .length = 2},
        match_case{.expression = "xab",
                   .text = "xaxab",
                   .from = 1,
                   .result = 1,
                   .position = 2,
                   .length = 3,
                   .cannot_run = {{engine::automaton, plain_string}}}));

// A match never starts on the trail byte of a double-byte character, whichever first state
// finds the candidate (literal run, class scan, table state).
INSTANTIATE_TEST_SUITE_P(
    DoubleByte, MatchTable,
    ::testing::Values(
        match_case{
            .expression = "A", .text = kata_a, .cannot_run = {{engine::automaton, plain_string}}},
        match_case{.expression = "A",
                   .text = kata_a + "A",
                   .result = 1,
                   .position = 2,
                   .length = 1,
                   .cannot_run = {{engine::automaton, plain_string}}},
        match_case{
            .expression = "[A]", .text = kata_a + "A", .result = 1, .position = 2, .length = 1},
        match_case{
            .expression = "A|B", .text = kata_a + "B", .result = 1, .position = 2, .length = 1},
        match_case{.expression = "x[" + kanji_one + "-" + kanji_last + "]",
                   .text = "x" + kanji_one,
                   .result = 1,
                   .position = 0,
                   .length = 3},
        match_case{.expression = "x[" + kanji_one + "-" + kanji_last + "]", .text = "x\xA7"},
        match_case{.expression = "[" + hira_a + wide_space + hira_i + "]",
                   .text = "x" + hira_a,
                   .result = 1,
                   .position = 1,
                   .length = 2},
        match_case{.expression = "[" + hira_a + wide_space + hira_i + "]",
                   .text = "x" + wide_space,
                   .result = 1,
                   .position = 1,
                   .length = 2},
        match_case{.expression = "[" + hira_a + wide_space + hira_i + "]",
                   .text = "x" + hira_i,
                   .result = 1,
                   .position = 1,
                   .length = 2},
        // after a failed candidate at ＝ the scan goes on at the next character,
        // not at the trail byte that looks like a lead byte
        match_case{.expression = "[" + wide_equals + hira_a + "]x",
                   .text = wide_equals + hira_a + "x",
                   .result = 1,
                   .position = 2,
                   .length = 3},
        // a lead byte before the end of the text is no character
        match_case{.expression = ".", .text = "\x82"},
        match_case{.expression = "a[^b]", .text = "a\x82"},
        match_case{.expression = "[" + hira_a + "]", .text = "a\x82"},
        // a lead byte followed by a control byte whose value is a position kind
        // (2, a class) does not pass for a double-byte literal
        match_case{.expression = "x[" + hira_a + "]", .text = "x\x82\x02"}));

INSTANTIATE_TEST_SUITE_P(
    Anchors, MatchTable,
    ::testing::Values(
        match_case{.expression = "ab$",
                   .text = "xab",
                   .result = 1,
                   .position = 1,
                   .length = 2,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "ab$",
                   .text = "xab\r",
                   .result = 1,
                   .position = 1,
                   .length = 2,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{
            .expression = "ab$", .text = "ab\rc", .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "$",
                   .text = "abc",
                   .result = 1,
                   .position = 3,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "$",
                   .text = "ab\r",
                   .result = 1,
                   .position = 2,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "a.c", .text = "a\rc"},
        match_case{.expression = "a.c", .text = "a\nc"},
        match_case{.expression = "^a|b",
                   .text = "bxx",
                   .result = 1,
                   .position = 0,
                   .length = 1,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "^a|b",
                   .text = "ab",
                   .from = 1,
                   .result = 1,
                   .position = 1,
                   .length = 1,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "^$",
                   .text = "",
                   .result = 1,
                   .position = 0,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "^$",
                   .text = "\r",
                   .result = 1,
                   .position = 0,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "^$", .text = "a", .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "^ab",
                   .text = "abab",
                   .from = 1,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = ".*b",
                   .text = "\rab",
                   .cannot_run = {{engine::automaton, leading_dot_star}}}));

INSTANTIATE_TEST_SUITE_P(
    EmptyMatches, MatchTable,
    ::testing::Values(
        match_case{.expression = "x*", .text = "abc", .result = 1, .position = 0},
        match_case{.expression = "x*", .text = ""},
        match_case{.expression = "x*", .text = hira_a + hira_i},
        match_case{.expression = "x*", .text = hira_a + "b", .result = 1, .position = 2},
        match_case{
            .expression = "\\>", .text = " ", .cannot_run = {{engine::automaton, word_boundary}}},
        match_case{.expression = "\\>",
                   .text = "ab ",
                   .result = 1,
                   .position = 2,
                   .cannot_run = {{engine::automaton, word_boundary}}},
        match_case{.expression = "\\>",
                   .text = "ab",
                   .result = 1,
                   .position = 2,
                   .cannot_run = {{engine::automaton, word_boundary}}}));

// Word boundaries, from \< and \> and from whole-word mode. The trail byte of ア is the letter
// A, which still does not join a word.
INSTANTIATE_TEST_SUITE_P(
    Words, MatchTable,
    ::testing::Values(match_case{.expression = "ab",
                                 .text = "xab ab",
                                 .longest = false,
                                 .word = true,
                                 .result = 1,
                                 .position = 4,
                                 .length = 2,
                                 .cannot_run = {{engine::automaton, whole_words}}},
                      match_case{.expression = "ab",
                                 .text = "abc",
                                 .longest = false,
                                 .word = true,
                                 .cannot_run = {{engine::automaton, whole_words}}},
                      match_case{.expression = "ab",
                                 .text = kata_a + "ab",
                                 .longest = false,
                                 .word = true,
                                 .result = 1,
                                 .position = 2,
                                 .length = 2,
                                 .cannot_run = {{engine::automaton, whole_words}}},
                      match_case{.expression = "ab",
                                 .text = "ab" + kata_a,
                                 .longest = false,
                                 .word = true,
                                 .result = 1,
                                 .position = 0,
                                 .length = 2,
                                 .cannot_run = {{engine::automaton, whole_words}}},
                      match_case{.expression = "a.",
                                 .text = "a" + hira_a + " ab",
                                 .longest = false,
                                 .word = true,
                                 .result = 1,
                                 .position = 4,
                                 .length = 2,
                                 .cannot_run = {{engine::automaton, whole_words}}},
                      match_case{.expression = hira_a + hira_i,
                                 .text = hira_a + hira_i,
                                 .longest = false,
                                 .word = true,
                                 .cannot_run = {{engine::automaton, whole_words}}},
                      match_case{.expression = "[0-9]+",
                                 .text = "a1 22 3",
                                 .word = true,
                                 .result = 1,
                                 .position = 3,
                                 .length = 2,
                                 .cannot_run = {{engine::automaton, whole_words}}},
                      match_case{.expression = "\\<ab",
                                 .text = "xab",
                                 .cannot_run = {{engine::automaton, word_boundary}}},
                      match_case{.expression = "\\<ab",
                                 .text = kata_a + "ab",
                                 .result = 1,
                                 .position = 2,
                                 .length = 2,
                                 .cannot_run = {{engine::automaton, word_boundary}}},
                      match_case{.expression = "ab\\>",
                                 .text = "abc ab",
                                 .result = 1,
                                 .position = 4,
                                 .length = 2,
                                 .cannot_run = {{engine::automaton, word_boundary}}}));

// A group under `*` or `?` may be left out as a whole; under `+` it is taken at least once.
INSTANTIATE_TEST_SUITE_P(
    Groups, MatchTable,
    ::testing::Values(
        match_case{.expression = "x(ab)*c", .text = "xc", .result = 1, .position = 0, .length = 2},
        match_case{
            .expression = "x(ab)?c", .text = "xabc", .result = 1, .position = 0, .length = 4},
        match_case{.expression = "x(a|b)+", .text = "xx", .longest = false},
        match_case{
            .expression = "x(a|b)+", .text = "xbab", .result = 1, .position = 0, .length = 4},
        // An empty match of a group under `*` holds at a single-byte character only.
        match_case{.expression = "(ab)*", .text = hira_a + "x", .result = 1, .position = 2},
        // After the first character the word tests read the byte before as it is: the trail
        // byte A of ア passes for a word character there.
        match_case{.expression = kata_a + "\\>",
                   .text = kata_a + " ",
                   .result = 1,
                   .position = 0,
                   .length = 2,
                   .cannot_run = {{engine::automaton, word_boundary}}}));

// The forms that backtracking can take exponential time or deep stacks on: every pair of state
// and position is stepped at most once, so each is answered, however long the line.
INSTANTIATE_TEST_SUITE_P(
    LongTexts, MatchTable,
    ::testing::Values(match_case{.expression = "a*b", .text = std::string(1003, 'a')},
                      match_case{.expression = "(a|aa)*b", .text = std::string(30, 'a')},
                      match_case{.expression = "(a|aa)*b",
                                 .text = std::string(10000, 'a'),
                                 .cannot_run = {{engine::backtracker, exponential}}},
                      match_case{.expression = "(a|aa)*b",
                                 .text = std::string(10000, 'a') + "b",
                                 .result = 1,
                                 .position = 0,
                                 .length = 10001,
                                 .cannot_run = {{engine::backtracker, exponential}}},
                      match_case{.expression = "(a|aa)*b",
                                 .text = std::string(10000, 'a') + "b",
                                 .longest = false,
                                 .result = 1,
                                 .position = 0,
                                 .length = 10001},
                      match_case{.expression = "(a|aa)*(b|a)",
                                 .text = std::string(3000, 'a'),
                                 .result = 1,
                                 .position = 0,
                                 .length = 3000,
                                 .cannot_run = {{engine::backtracker, exponential}}},
                      match_case{.expression = "(a*)*b", .text = std::string(5000, 'a')},
                      match_case{.expression = "(a|a)*c",
                                 .text = std::string(5000, 'a') + "c",
                                 .result = 1,
                                 .position = 0,
                                 .length = 5001,
                                 .cannot_run = {{engine::backtracker, exponential}}},
                      match_case{.expression = "((ab)*|a)*c",
                                 .text = std::string(4000, 'a') + "bc",
                                 .result = 1,
                                 .position = 0,
                                 .length = 4002},
                      match_case{.expression = "((ab)*|a)*c", .text = std::string(4000, 'a') + "b"},
                      match_case{.expression = ".*",
                                 .text = std::string(2000, 'x'),
                                 .result = 1,
                                 .position = 0,
                                 .length = 2000,
                                 .cannot_run = {{engine::automaton, leading_dot_star}}},
                      match_case{.expression = "a.*b", .text = "a" + std::string(600, 'x')},
                      match_case{.expression = "the.*of",
                                 .text = "the" + std::string(50000, 'x') + "of",
                                 .result = 1,
                                 .position = 0,
                                 .length = 50005},
                      match_case{.expression = "the.*of",
                                 .text = "the" + std::string(50000, 'x') + "of",
                                 .longest = false,
                                 .result = 1,
                                 .position = 0,
                                 .length = 50005},
                      // Under word_mode a candidate inside a word is never explored, and a match
                      // ends in the word of its start.
                      match_case{.expression = "(a|aa)*b",
                                 .text = std::string(10000, 'a') + " aab",
                                 .word = true,
                                 .result = 1,
                                 .position = 10001,
                                 .length = 3,
                                 .cannot_run = {{engine::backtracker, exponential},
                                                {engine::automaton, whole_words}}},
                      match_case{.expression = "a*",
                                 .text = std::string(3000, 'a') + "b " + std::string(3000, 'a'),
                                 .word = true,
                                 .result = 1,
                                 .position = 3002,
                                 .length = 3000,
                                 .cannot_run = {{engine::automaton, whole_words}}}));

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
        compiled_expr record = compile_for_match(engine, c.expression, {c.word_mode});
        ASSERT_TRUE(record) << c.expression;
        match_outcome got = run_match(engine, record, c.text, 0, match_options{c.word_mode});
        EXPECT_EQ(got.result, 0) << c.expression;
        const match_work& work = engine.matcher_memory.last_call;
        const std::size_t sets = work.separate_starts > 0 ? work.separate_starts : 1;
        EXPECT_GT(work.states, 0u) << c.expression;
        EXPECT_LE(work.expansions,
                  engine.matcher_memory.visit_after + work.states * (c.text.size() + 1) * sets)
            << c.expression;
        // The marks of the long call are gone: a short line is searched afresh.
        EXPECT_EQ(run_match(engine, record, "aab", 0, match_options{c.word_mode}).result,
                  c.result_on_aab)
            << c.expression;
    }
}

// With the visited set from the first step, and with none (the plain backtracker), every call
// gives the same answer: the same start, the longest length, and with longest_match off the
// same first length, because a pair is marked when it is taken from the stack. A call that asks
// only whether there is a match gives the same result and no area.
TEST(MatchWork, VisitedSetKeepsThePlainBacktrackersAnswers) {
    const char* expressions[] = {
        "(a|ab)(c|bcd)(d*)", "(a|aa)*(b|a)", "(ab|a)(bc|c)*", "a*a*a*b?", "([ab]|ab)*\\>",
        "\\<(a|b)*",         "x*",           "(a|b|ab|ba)*"};
    std::mt19937 random(2026);
    const char alphabet[] = {'a', 'b', 'c', 'd', ' ', '\x83', '\x41'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    for (const char* expression : expressions) {
        for (int round = 0; round < 300; ++round) {
            std::string text;
            for (int i = round % 14; i > 0; --i)
                text += alphabet[pick(random)];
            const unsigned flags = static_cast<unsigned>(round % 4);
            const bool word_mode = (flags & word) != 0;
            const match_options options{word_mode, (flags & longest) != 0};
            match_outcome answers[2];
            for (int k = 0; k < 2; ++k) {
                regex_engine engine;
                compiled_expr record = compile_for_match(engine, expression, {word_mode});
                ASSERT_TRUE(record) << expression;
                // Without a visited set these expressions need far fewer than a million steps.
                engine.matcher_memory.visit_after = k == 0 ? 0 : 1000000;
                answers[k] = run_match(engine, record, text, 0, options);
                if (k == 1) {
                    ASSERT_EQ(engine.matcher_memory.last_call.states, 0u);
                }
            }
            SCOPED_TRACE(std::string(expression) + " over \"" + test::visible(text) + "\" flags " +
                         std::to_string(flags));
            EXPECT_EQ(answers[0].result, answers[1].result);
            EXPECT_EQ(answers[0].position, answers[1].position);
            EXPECT_EQ(answers[0].length, answers[1].length);
            // Asked only whether there is a match, it gives the result alone.
            regex_engine engine;
            compiled_expr record = compile_for_match(engine, expression, {word_mode});
            match_options only_whether = options;
            only_whether.goal = match_goal::any;
            match_outcome any = run_match(engine, record, text, 0, only_whether);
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
    const match_options whole_word{true};
    EXPECT_EQ(run_match(engine, record, "xab ab", 0, whole_word).position, 4);
    EXPECT_EQ(run_match(engine, record, "abc", 0, whole_word).result, 0);
    EXPECT_EQ(run_match(engine, record, kata_a + "ab", 0, whole_word).position, 2);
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
// bytes rich in lead bytes, whether it counts from the line start or from any later place
// that starts a character (reading nothing before that place).
TEST(InsideDoubleByte, AgreesWithAWalkFromTheLineStart) {
    std::mt19937 random(7);
    const std::uint8_t alphabet[] = {0x41, 0x81, 0x82, 0x9F, 0xA0, 0xB1, 0xE0, 0xFC, 0x20};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes(1 + round % 12);
        for (auto& b : bytes)
            b = alphabet[pick(random)];
        const std::uint8_t* line = bytes.data();
        std::vector<std::size_t> starts;  // the places that start a character, ascending
        for (std::size_t q = 0; q < bytes.size(); q += is_lead_byte(line[q]) ? 2 : 1)
            starts.push_back(q);
        for (std::size_t p = 0; p < bytes.size(); ++p) {
            std::size_t q = 0;
            while (q < p)
                q += is_lead_byte(line[q]) ? 2 : 1;
            ASSERT_EQ(inside_double_byte(line, line + p), q > p)
                << "round " << round << " at " << p;
            for (std::size_t b : starts) {
                if (b > p) break;
                ASSERT_EQ(inside_double_byte(line + b, line + p), q > p)
                    << "round " << round << " at " << p << " from " << b;
            }
        }
    }
}

// A search from a place known to start a character walks the characters from there, not from
// the line start: searched again from the end of each match, as for every area of a line, a
// run of lead-class bytes is stepped over a bounded number of times in all, and every answer
// is that of the search that walks from the line start. The backtracker and the automaton
// (match_goal::any) alike.
TEST(MatchWork, CharactersAreWalkedFromTheKnownBoundary) {
    const std::string line(4000, '\x81');  // 2000 characters ＝ (81 81)
    const std::string equals = "\x81\x81";
    for (const std::string& expression : {std::string("."), std::string("[^a]"), equals,
                                          "x|" + equals + "|.", "[" + equals + "]"}) {
        for (const match_goal goal : {match_goal::area, match_goal::any}) {
            SCOPED_TRACE(test::visible(expression) +
                         (goal == match_goal::any ? " (any)" : " (area)"));
            regex_engine engine;
            compiled_expr record = compile_for_match(engine, expression);
            ASSERT_TRUE(record);
            held_line text(line);
            const std::uint8_t* start = text.start();
            std::size_t hinted_steps = 0;
            std::size_t plain_steps = 0;
            for (std::size_t from = 0; from <= line.size(); from += 2) {
                match_options options;
                options.goal = goal;
                const std::uint8_t* plain_pos = nullptr;
                std::size_t plain_len = 0;
                std::size_t before = engine.matcher_memory.boundary_steps;
                const int plain = re_match(engine, record, start + from, start, start + line.size(),
                                           &plain_pos, &plain_len, options);
                plain_steps += engine.matcher_memory.boundary_steps - before;

                options.known_boundary = start + from;
                const std::uint8_t* pos = nullptr;
                std::size_t len = 0;
                before = engine.matcher_memory.boundary_steps;
                const int r = re_match(engine, record, start + from, start, start + line.size(),
                                       &pos, &len, options);
                hinted_steps += engine.matcher_memory.boundary_steps - before;
                ASSERT_EQ(r, plain) << "from " << from;
                ASSERT_EQ(pos, plain_pos) << "from " << from;
                ASSERT_EQ(len, plain_len) << "from " << from;
                ASSERT_EQ(r, from < line.size() ? 1 : 0) << "from " << from;
            }
            EXPECT_LE(hinted_steps, 2 * line.size());
            // Walked from the line start, each search steps back over all the bytes before it.
            EXPECT_GE(plain_steps, line.size() * line.size() / 8);
        }
    }
}

// ---- 0 bytes ---------------------------------------------------------------------------------

// A 0 byte, in the text and in an expression (as itself or as an escape), is a character like
// any other: the text goes on behind it, `.` and a negated class take it, `$` does not hold
// before it, and it is no word character.
std::string with_nul(const char* before, const char* after = "") {
    return std::string(before) + '\0' + after;
}
constexpr const char* escape = "an escape, which the reference does not model";

INSTANTIATE_TEST_SUITE_P(
    NulBytes, MatchTable,
    ::testing::Values(
        match_case{.expression = "def",
                   .text = with_nul("abc", "def"),
                   .result = 1,
                   .position = 4,
                   .length = 3,
                   .cannot_run = {{engine::automaton, plain_string}}},
        match_case{.expression = "c.d",
                   .text = with_nul("abc", "def"),
                   .result = 1,
                   .position = 2,
                   .length = 3},
        match_case{.expression = "c[^x]d",
                   .text = with_nul("abc", "def"),
                   .result = 1,
                   .position = 2,
                   .length = 3},
        match_case{.expression = with_nul(""),
                   .text = with_nul("ab"),
                   .result = 1,
                   .position = 2,
                   .length = 1},
        match_case{.expression = with_nul("a", "*b"),
                   .text = with_nul("xa") + with_nul("", "b"),
                   .result = 1,
                   .position = 1,
                   .length = 4},
        match_case{.expression = with_nul("a", "*b"),
                   .text = "ab",
                   .result = 1,
                   .position = 0,
                   .length = 2},
        // A class scan and a table first state that take the 0 byte, and one that does not.
        match_case{.expression = with_nul("[b", "]"),
                   .text = with_nul("xx"),
                   .result = 1,
                   .position = 2,
                   .length = 1},
        match_case{.expression = with_nul("[", "-a]+"),
                   .text = "\x7f" + with_nul("",
                                             "\x01"
                                             "a"),
                   .result = 1,
                   .position = 1,
                   .length = 3},
        match_case{.expression = with_nul("x|", "y"),
                   .text = with_nul("ab", "y"),
                   .result = 1,
                   .position = 2,
                   .length = 2},
        match_case{.expression = "[ab]|b",
                   .text = with_nul("") + with_nul("", "b"),
                   .result = 1,
                   .position = 2,
                   .length = 1},
        match_case{.expression = with_nul("ab", "c"),
                   .text = with_nul("xab", "c"),
                   .result = 1,
                   .position = 1,
                   .length = 4},
        // `$` holds at the end only, `^` at the line start whatever the byte there.
        match_case{
            .expression = "x$", .text = with_nul("x"), .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "x$",
                   .text = with_nul("x", "x"),
                   .result = 1,
                   .position = 2,
                   .length = 1,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = "$",
                   .text = with_nul(""),
                   .result = 1,
                   .position = 1,
                   .cannot_run = {{engine::automaton, anchor}}},
        match_case{.expression = with_nul("^"),
                   .text = with_nul("", "x"),
                   .result = 1,
                   .position = 0,
                   .length = 1,
                   .cannot_run = {{engine::automaton, anchor}}},
        // A word ends and starts at a 0 byte.
        match_case{.expression = "\\<ab\\>",
                   .text = with_nul("", "ab") + '\0',
                   .result = 1,
                   .position = 1,
                   .length = 2,
                   .cannot_run = {{engine::automaton, word_boundary}}},
        match_case{.expression = "ab",
                   .text = with_nul("", "ab") + '\0',
                   .word = true,
                   .result = 1,
                   .position = 1,
                   .length = 2,
                   .cannot_run = {{engine::automaton, whole_words}}},
        // A lead byte and the 0 byte after it are one character.
        match_case{.expression = ".",
                   .text = with_nul("\x82", "x"),
                   .result = 1,
                   .position = 0,
                   .length = 2},
        // The escapes of the 0 byte.
        match_case{.expression = "a\\0b",
                   .text = with_nul("xa", "b"),
                   .result = 1,
                   .position = 1,
                   .length = 3,
                   .cannot_run = {{engine::reference, escape}}},
        match_case{.expression = "a\\000b",
                   .text = with_nul("a", "b"),
                   .result = 1,
                   .position = 0,
                   .length = 3,
                   .cannot_run = {{engine::reference, escape}}},
        match_case{.expression = "[\\0]+",
                   .text = with_nul("a") + with_nul("", "b"),
                   .result = 1,
                   .position = 1,
                   .length = 2,
                   .cannot_run = {{engine::reference, escape}}},
        match_case{.expression = "a\\" + with_nul(""),
                   .text = with_nul("a"),
                   .result = 1,
                   .position = 0,
                   .length = 2,
                   .cannot_run = {{engine::reference, escape}}}));

// ---- former bugs -------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    FormerBugs, MatchTable,
    ::testing::Values(
        // A negated class whose single-byte range spans lead bytes took their bits back, so it
        // missed every double-byte character, which no item of its own excludes.
        match_case{.expression = "[^ -\xB1]",
                   .text = "x" + hira_a,
                   .result = 1,
                   .position = 1,
                   .length = 2},
        // The byte after a lead byte that is no trail byte (a broken pair) starts a match of
        // its own, whether the class scan or a table state looks for the candidate; the class
        // scan stepped over it with the lead byte.
        match_case{.expression = "[;]+", .text = "\x82;", .result = 1, .position = 1, .length = 1},
        match_case{.expression = "[" + hira_a + ";]+",
                   .text = "\x82;",
                   .result = 1,
                   .position = 1,
                   .length = 1},
        match_case{.expression = "x|[;]", .text = "\x82;", .result = 1, .position = 1, .length = 1},
        match_case{
            .expression = "[\xFF]+", .text = "\xEF\xFF", .result = 1, .position = 1, .length = 1},
        // Found by the match fuzz target: broken pairs in the text and in a class's items, under
        // the class scan and under a table state.
        match_case{.expression = "[\xFF$\xFD\xE7"
                                 "2]+",
                   .text = "\xEF\xFF\xE7",
                   .result = 1,
                   .position = 1,
                   .length = 1},
        match_case{.expression = "[^\x82?]",
                   .text = "xa^\x82[^\x82?]a^^",
                   .from = 6,
                   .result = 1,
                   .position = 7,
                   .length = 1},
        // A loop of zero-width steps (`^` under `+`) ends: each (state, position) pair is
        // stepped once. The plain backtracker that the fuzz target compares with never ended.
        match_case{.expression = "^^+",
                   .text = "^",
                   .result = 1,
                   .position = 0,
                   .cannot_run = {{engine::backtracker,
                                   "a loop of zero-width steps never ends "
                                   "without a visited set"},
                                  {engine::automaton, anchor}}}));

}  // namespace
}  // namespace sjgrep
