// The lazily built automaton that answers re_match under match_goal::any, against the
// backtracker (match_goal::area, which the automaton never answers): the same result on random
// expressions over random texts from every search start, on long texts, and on texts made of
// the byte sequences that decide where characters lie (broken pairs, lead bytes before the
// end, runs of lead-class bytes, CR); the hand cases of those rules; and the cache: dropped
// when full, given up when it thrashes, one slot per record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/expression_generator.h"
#include "regex/match_support.h"

namespace sjgrep {
namespace {

using test::compile_for_match;
using test::generator;
using test::run_match;
using test::visible;

constexpr match_options any_goal{.goal = match_goal::any};
constexpr match_options area_goal{.goal = match_goal::area};

// The answer under match_goal::any, whether the automaton gave it, and the backtracker's.
struct answers {
    int any = 0;
    bool by_automaton = false;
    int area = 0;
};

answers ask_both(regex_engine& engine, compiled_expr record, const std::string& text,
                 std::size_t search) {
    answers out;
    const test::match_outcome any = run_match(engine, record, text, search, any_goal);
    out.any = any.result;
    out.by_automaton = engine.matcher_memory.last_call.automaton;
    EXPECT_EQ(any.position, -1);
    EXPECT_EQ(any.length, 0u);
    out.area = run_match(engine, record, text, search, area_goal).result;
    EXPECT_FALSE(engine.matcher_memory.last_call.automaton);
    return out;
}

// A line of the pieces that decide where characters lie, and ordinary characters between them.
std::string awkward_text(generator& gen, int pieces) {
    static const char* const awkward[] = {
        "\x82?", "\x82 ", "\x83\r", "\x82\x82\x82", "\x81\x81",     "\x88\xEA\x88", "A",
        "\r",    "\x83",  "?",      "\x81",         "\x82\xa0\x82",
    };
    std::string out;
    for (int i = 0; i < pieces; ++i) {
        if (gen.chance(40)) {
            out += gen.pick(awkward);
        } else {
            const std::uint16_t c = gen.character();
            if (c > 0xFF) out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
    }
    if (gen.chance(20)) out += '\x82';  // a lead byte before the end
    return out;
}

// Random expressions over short texts, from every search start (also inside characters): the
// automaton's result is the backtracker's, and it does answer for most of them.
TEST(MatchAutomaton, AgreesWithTheBacktrackerOnRandomExpressions) {
    generator gen(20250611);
    int by_automaton = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string pattern = test::render(gen.expression());
        regex_engine engine;
        compiled_expr record = compile_for_match(engine, pattern);
        if (!record) continue;
        for (int t = 0; t < 4; ++t) {
            const std::string text = t < 2 ? gen.text() : awkward_text(gen, gen.between(0, 8));
            for (std::size_t search = 0; search <= text.size(); ++search) {
                SCOPED_TRACE("pattern \"" + visible(pattern) + "\" text \"" + visible(text) +
                             "\" search " + std::to_string(search));
                const answers got = ask_both(engine, record, text, search);
                ASSERT_EQ(got.any, got.area > 0 ? 1 : 0);
                by_automaton += got.by_automaton ? 1 : 0;
            }
        }
    }
    EXPECT_GT(by_automaton, 100000);
}

// Long texts, whose matches may lie far from the candidate start, and which build many states.
TEST(MatchAutomaton, AgreesWithTheBacktrackerOnLongTexts) {
    generator gen(20250612);
    for (int round = 0; round < 300; ++round) {
        const std::string pattern = test::render(gen.expression());
        regex_engine engine;
        compiled_expr record = compile_for_match(engine, pattern);
        if (!record) continue;
        std::string text = gen.long_text();
        if (gen.chance(30)) text = awkward_text(gen, 400) + text + awkward_text(gen, 400);
        const std::size_t search =
            gen.chance(75) ? 0 : gen.between(0, static_cast<int>(text.size()));
        SCOPED_TRACE("pattern \"" + visible(pattern) + "\" text of " + std::to_string(text.size()) +
                     " bytes, search " + std::to_string(search));
        const answers got = ask_both(engine, record, text, search);
        ASSERT_EQ(got.any, got.area > 0 ? 1 : 0);
    }
}

// The rules the automaton must keep, each with the backtracker's answer; `automaton` says
// whether the automaton takes the record.
TEST(MatchAutomaton, KeepsTheBacktrackersRules) {
    const struct {
        const char* why;
        std::string expression;
        std::string text;
        std::size_t search;
        int result;
        bool automaton;
    } cases[] = {
        // A zero-width match holds at a single-byte character only.
        {"zero-width at a lead byte", "x*", "\x83\x41", 0, 0, true},
        {"zero-width at a single byte", "x*",
         "\x83\x41"
         "b",
         0, 1, true},
        {"zero-width at the end", "x*", "", 0, 0, true},
        {"zero-width at a lone lead byte", "x*", "\x82", 0, 0, true},
        {"zero-width after the first character", "ab*", "a", 0, 1, true},
        // The second byte of a double-byte character starts no match.
        {"trail byte, literal run first", "Ab*", "\x83\x41", 0, 0, true},
        {"trail byte, table first", "A|B", "\x83\x41", 0, 0, true},
        {"trail byte, class first", "[AB]", "\x83\x41", 0, 0, true},
        {"trail byte, repeated", "A+", "\x83\x41", 0, 0, true},
        {"after an even run of lead bytes", "A+",
         "\x81\x81"
         "A",
         0, 1, true},
        {"after an odd run of lead bytes", "A+",
         "\x81\x81\x81"
         "A",
         0, 0, true},
        {"searched from the trail byte", "A+", "\x83\x41", 1, 0, true},
        // A broken pair: a lead byte and a byte that is no trail byte.
        {"match from the second byte", "\\?a+", "\x82?a", 0, 1, true},
        {"the pair as one character", "[^?]b", "\x82?b", 0, 1, true},
        {"dot takes a lead byte and CR", "a.b", "a\x82\rb", 0, 1, true},
        {"dot takes no CR", "a.b", "a\rb", 0, 0, true},
        // A lead byte before the end is no character.
        {"dot at a lone lead byte", "a.", "a\x82", 0, 0, true},
        {"class at a lone lead byte", "a[\x82\xa0]", "a\x82", 0, 0, true},
        {"negated class at a lone lead byte", "a[^b]", "a\x82", 0, 0, true},
        // Double-byte classes.
        {"range of double-byte characters", "[\x83\x40-\x83\x96]+x", "\x83\x41\x83\x96x", 0, 1,
         true},
        {"outside the range", "[\x83\x40-\x83\x96]+x", "\x82\xa0x", 0, 0, true},
        {"negated class takes a kanji", "[^\x82\xa0]x", "\x88\xEAx", 0, 1, true},
        {"negated class leaves its own", "[^\x82\xa0]x", "\x82\xa0x", 0, 0, true},
        // A class scan begun inside a character pairs the bytes wrongly from there, a table
        // state looks at every byte.
        {"class scan from inside a character", "[\x82\xa0]", "\x81\x81\x82\xa0", 1, 0, true},
        {"table first from inside a character", "\x82\xa0|\x82\xa2", "\x81\x81\x82\xa0", 1, 1,
         true},
        {"class scan from a boundary", "[\x82\xa0]", "\x81\x81\x82\xa0", 2, 1, true},
        {"class scan after a thread ends on a lead byte", "[\x82\xa0]x",
         "\x82\xa0\x88\xEA\x82\xa0x", 0, 1, true},
        // Records the automaton leaves to the backtracker.
        {"a plain string", "abc", "xabc", 0, 1, false},
        {"a line anchor", "^ab*", "ab", 0, 1, false},
        {"an end anchor", "ab*$", "ab", 0, 1, false},
        {"a word boundary", "\\<ab*", "ab", 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": \"" + visible(c.expression) + "\" over \"" +
                     visible(c.text) + "\" from " + std::to_string(c.search));
        regex_engine engine;
        compiled_expr record = compile_for_match(engine, c.expression);
        ASSERT_TRUE(record) << engine.re_error;
        const answers got = ask_both(engine, record, c.text, c.search);
        EXPECT_EQ(got.area, c.result);
        EXPECT_EQ(got.any, c.result);
        EXPECT_EQ(got.by_automaton, c.automaton);
    }
}

// Word mode is the backtracker's, also for a record the automaton takes otherwise.
// A 0 byte of the text is stepped like any other byte (the row's entry for it is the end mark,
// so the state keeps its own): on texts made mostly of 0 bytes the automaton answers, and as
// the backtracker does.
TEST(MatchAutomaton, StepsTheZeroBytesOfTheText) {
    const std::string nul(1, '\0');
    generator gen(2811);
    for (const std::string& expression :
         {std::string("a.b"), std::string("[^a]+b"), "[" + nul + "b]+c", "x|" + nul + "a"}) {
        regex_engine engine;
        compiled_expr record = compile_for_match(engine, expression);
        ASSERT_TRUE(record) << visible(expression);
        for (int round = 0; round < 20; ++round) {
            std::string text;
            const int length = gen.between(1, 3000);
            for (int i = 0; i < length; ++i)
                text += gen.chance(90) ? '\0' : gen.pick({'a', 'b', 'c', 'x'});
            const answers got = ask_both(engine, record, text, 0);
            EXPECT_TRUE(got.by_automaton) << visible(expression);
            EXPECT_EQ(got.any, got.area) << visible(expression) << " on " << visible(text);
        }
    }
}

TEST(MatchAutomaton, WordModeGoesToTheBacktracker) {
    regex_engine engine;
    compiled_expr record = compile_for_match(engine, "ab*");
    ASSERT_TRUE(record);
    const match_options whole_words{.word_mode = true, .goal = match_goal::any};
    EXPECT_EQ(run_match(engine, record, "xab ab", 0, whole_words).result, 1);
    EXPECT_FALSE(engine.matcher_memory.last_call.automaton);
    EXPECT_EQ(run_match(engine, record, "xab", 0, whole_words).result, 0);
    EXPECT_EQ(run_match(engine, record, "xab", 0, any_goal).result, 1);
    EXPECT_TRUE(engine.matcher_memory.last_call.automaton);
}

// A budget that holds few states: they are dropped and built again, and the answers stay the
// backtracker's. One that holds almost none makes the automaton give up on the record, and the
// backtracker answers from then on.
TEST(MatchAutomaton, DropsItsStatesWhenFullAndGivesUpWhenThrashing) {
    const struct {
        std::size_t budget;
        bool gives_up;
    } budgets[] = {{24 * 1024, false}, {3 * 1024, true}};
    for (const auto& b : budgets) {
        SCOPED_TRACE("budget " + std::to_string(b.budget));
        generator gen(7);
        regex_engine engine;
        // `.` and the alternatives keep many sets of positions alive on a long varied text.
        compiled_expr record = compile_for_match(engine, "(a|b|\x82\xa0)(.|a)*[ab]\x83\x41.c");
        ASSERT_TRUE(record);
        engine.matcher_memory.dfa.byte_budget = b.budget;
        std::string text;
        while (text.size() < 20000)
            text += awkward_text(gen, 8) + "abc\x82\xa0\x83\x41";
        for (int k = 0; k < 3; ++k) {
            for (std::size_t search : {std::size_t{0}, text.size() / 2, text.size() - 5}) {
                const answers got = ask_both(engine, record, text, search);
                ASSERT_EQ(got.any, got.area > 0 ? 1 : 0) << search;
                if (b.gives_up && k > 0) {
                    EXPECT_FALSE(got.by_automaton);
                }
            }
            text[text.size() - 1] = 'c';
        }
        EXPECT_GT(engine.matcher_memory.dfa.flushes, 0u);
        EXPECT_EQ(engine.matcher_memory.dfa.give_ups > 0, b.gives_up);
    }
}

// Each record has a slot of its own: records used in turn keep their states, more records than
// slots leave the rest to the backtracker, and a record compiled where another lay is studied
// afresh.
TEST(MatchAutomaton, OneSlotPerRecord) {
    regex_engine engine;
    engine.arena.arena_size = arena_size_for(dfa_memory::slot_count + 3);
    std::vector<compiled_expr> records;
    std::vector<std::string> expressions;
    for (int i = 0; i < dfa_memory::slot_count + 3; ++i) {
        expressions.push_back(std::string(1, static_cast<char>('a' + i)) + "x*y");
        records.push_back(compile_for_match(engine, expressions.back()));
        ASSERT_TRUE(records.back());
    }
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string text = "--" + std::string(1, static_cast<char>('a' + i)) + "xxy";
            const answers hit = ask_both(engine, records[i], text, 0);
            EXPECT_EQ(hit.any, 1) << expressions[i];
            EXPECT_EQ(hit.by_automaton, i < static_cast<std::size_t>(dfa_memory::slot_count));
            EXPECT_EQ(ask_both(engine, records[i], "xxy", 0).any, 0) << expressions[i];
        }
    }

    regex_engine other;
    ASSERT_TRUE(compile_for_match(other, "kx*y"));  // keeps the arena when `first` is released
    compiled_expr first = compile_for_match(other, "qx*y");
    ASSERT_TRUE(first);
    EXPECT_EQ(run_match(other, first, "qxy", 0, any_goal).result, 1);
    arena_release(other, first.base());
    compiled_expr second = compile_for_match(other, "rx*y");
    ASSERT_EQ(second.base(), first.base());
    EXPECT_EQ(run_match(other, second, "qxy", 0, any_goal).result, 0);
    EXPECT_EQ(run_match(other, second, "rxy", 0, any_goal).result, 1);
    EXPECT_TRUE(other.matcher_memory.last_call.automaton);
}

}  // namespace
}  // namespace sjgrep
