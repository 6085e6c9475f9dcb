// Differential test: re_match against the reference matcher on random short Shift-JIS lines
// and random expressions of the plain syntax (literals, `.`, classes, `*`, `+`, `?`,
// alternatives, groups, `^` and `$`).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "regex/expression_generator.h"
#include "regex/match_starts.h"
#include "regex/match_support.h"
#include "regex/reference_matcher.h"

namespace sjgrep {
namespace {

using test::ref_member;
using test::ref_node;
using test::visible;

using test::generator;

// The byte offsets of the character boundaries of a text, the end included.
std::vector<std::size_t> boundaries(const std::string& text) {
    std::vector<std::size_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        out.push_back(i);
        i += is_lead_byte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    out.push_back(text.size());
    return out;
}

TEST(MatchDifferential, AgreesWithTheReferenceMatcher) {
    generator gen(20240611);
    for (int round = 0; round < 20000; ++round) {
        ref_node expr = gen.expression();
        std::string pattern = test::render(expr);
        bool word_mode = gen.chance(25);
        bool longest = gen.chance(70);

        regex_engine engine;
        compiled_expr record = test::compile_generated(engine, pattern, word_mode);
        if (!record) continue;
        const match_options options{word_mode, longest};
        for (int t = 0; t < 4; ++t) {
            std::string text = gen.text();
            std::vector<std::size_t> starts = boundaries(text);
            std::size_t search =
                gen.chance(75) ? 0 : starts[gen.between(0, static_cast<int>(starts.size()) - 1)];
            engine.re_error = 0;
            test::match_outcome got = test::run_match(engine, record, text, search, options);
            ASSERT_EQ(got.re_error, 0);
            test::ref_result want =
                test::reference_match(expr, text, search, word_mode, engine.word_table);
            SCOPED_TRACE("pattern \"" + visible(pattern) + "\" text \"" + visible(text) +
                         "\" search " + std::to_string(search) + (word_mode ? " word" : "") +
                         (longest ? " longest" : " first"));
            test::assert_reference_answer(got, want, longest);
            if (::testing::Test::HasFatalFailure()) return;
            // Told that the search start starts a character, the matcher walks the characters
            // from there and finds the same.
            const test::match_outcome known = test::run_match(engine, record, text, search, options,
                                                              static_cast<std::ptrdiff_t>(search));
            ASSERT_EQ(known.result, got.result);
            ASSERT_EQ(known.position, got.position);
            ASSERT_EQ(known.length, got.length);
        }
    }
}

// On random texts: one that holds none of `strings` gets no match and no failure from
// re_match, and every match starts with one of them.
void expect_matches_start_with_one(generator& gen, regex_engine& engine, compiled_expr record,
                                   match_options options, const std::vector<std::string>& strings,
                                   const std::string& pattern) {
    for (int t = 0; t < 6; ++t) {
        std::string text = gen.text();
        engine.re_error = 0;
        test::match_outcome got = test::run_match(engine, record, text, 0, options);
        SCOPED_TRACE("pattern \"" + visible(pattern) + "\" text \"" + visible(text) + "\"");
        bool holds_one = false;
        for (const std::string& start : strings) {
            holds_one = holds_one || text.find(start) != std::string::npos;
            if (got.result == 1 && text.compare(got.position, start.size(), start) == 0)
                got.result = 2;  // the match starts with this string
        }
        if (!holds_one) {
            ASSERT_EQ(got.result, 0);
            ASSERT_EQ(got.re_error, 0);
        }
        ASSERT_NE(got.result, 1) << "the match starts with none of the strings";
    }
}

// The start strings that let a scanner pass over a line: on a text that holds none of them,
// re_match finds nothing and fails in nothing; on a text that holds one, every match starts
// with one of them. And a record counts as a plain string exactly when its expression is one.
// Compiles 20000 random expressions (word mode at times) and hands each record, with the match
// options of its word mode, to `check`,
// which says whether the record was of use to it. Returns how many were; stops at the first
// fatal failure.
template <class Check>
int for_random_records(unsigned seed, Check check) {
    generator gen(seed);
    int used = 0;
    for (int round = 0; round < 20000; ++round) {
        ref_node expr = gen.expression();
        std::string pattern = test::render(expr);
        regex_engine engine;
        const bool word_mode = gen.chance(25);
        compiled_expr record = test::compile_for_match(engine, pattern, {word_mode});
        if (!record) continue;
        if (check(gen, engine, record, match_options{word_mode}, pattern)) ++used;
        if (::testing::Test::HasFatalFailure()) break;
    }
    return used;
}

TEST(MatchStarts, NoMatchStartsWithoutOne) {
    int used =
        for_random_records(77001, [](generator& gen, regex_engine& engine, compiled_expr record,
                                     match_options options, const std::string& pattern) {
            match_starts starts;
            if (!find_match_starts(record, starts)) return false;
            expect_matches_start_with_one(
                gen, engine, record, options,
                std::vector<std::string>(starts.text, starts.text + starts.count), pattern);
            return true;
        });
    EXPECT_GT(used, 1000);  // the generator's forms do reach the start strings
}

// The same for the longer prefixes of the first few characters, at each length the scanners
// may ask for.
TEST(MatchStarts, NoMatchWithoutOneOfThePrefixes) {
    int used =
        for_random_records(77002, [](generator& gen, regex_engine& engine, compiled_expr record,
                                     match_options options, const std::string& pattern) {
            const std::size_t lengths[] = {1, 2, 3, 4, 6, 9};
            const std::size_t length = lengths[gen.between(0, 5)];
            match_prefixes prefixes;
            if (!find_match_prefixes(record, length, prefixes)) return false;
            std::vector<std::string> strings(prefixes.text, prefixes.text + prefixes.count);
            for (const std::string& prefix : strings)
                EXPECT_LE(prefix.size(), static_cast<std::size_t>(match_prefixes::max_length));
            SCOPED_TRACE("length " + std::to_string(length));
            expect_matches_start_with_one(gen, engine, record, options, strings, pattern);
            return true;
        });
    EXPECT_GT(used, 500);  // the generator's forms do reach the prefixes
}

// The record's required literals, or none when it has none (literals_found 0).
std::vector<std::string> required_literals_of(compiled_expr record) {
    std::vector<std::string> out;
    const char* literal = record.literal_area();
    for (int i = 0; i < record.literals_found(); ++i) {
        out.emplace_back(literal);
        literal += out.back().size() + 1;
    }
    return out;
}

// Every match that the search of a text finds, from its start and again from the end of each
// one (a character on after an empty one), holds one of the literals; a text that holds none of
// them gets no match. Fatal on a difference.
void expect_every_match_holds_a_literal(regex_engine& engine, compiled_expr record,
                                        match_options options,
                                        const std::vector<std::string>& literals,
                                        const std::string& text) {
    bool text_holds_one = false;
    for (const std::string& literal : literals)
        text_holds_one = text_holds_one || text.find(literal) != std::string::npos;
    std::size_t from = 0;
    while (from <= text.size()) {
        engine.re_error = 0;
        const test::match_outcome got = test::run_match(engine, record, text, from, options);
        ASSERT_EQ(got.re_error, 0);
        if (got.result != 1) return;
        ASSERT_TRUE(text_holds_one) << "a match at " << got.position;
        const std::string area = text.substr(got.position, got.length);
        bool holds_one = false;
        for (const std::string& literal : literals)
            holds_one = holds_one || area.find(literal) != std::string::npos;
        ASSERT_TRUE(holds_one) << "the match \"" << visible(area) << "\" at " << got.position;
        from = static_cast<std::size_t>(got.position) + got.length;
        if (got.length == 0) from += is_lead_byte(static_cast<std::uint8_t>(text[from])) ? 2 : 1;
    }
}

// The required literals that the compiler leaves in a record: every match holds one of them,
// over the generator's forms and over forms with operators standing as atoms (after no atom, a
// bar or another operator), which are no text.
TEST(RequiredLiterals, EveryMatchHoldsOne) {
    int used =
        for_random_records(77003, [](generator& gen, regex_engine& engine, compiled_expr record,
                                     match_options options, const std::string& pattern) {
            const std::vector<std::string> literals = required_literals_of(record);
            if (literals.empty()) return false;
            for (int t = 0; t < 6; ++t) {
                const std::string text = gen.text();
                SCOPED_TRACE("pattern \"" + visible(pattern) + "\" text \"" + visible(text) + "\"");
                expect_every_match_holds_a_literal(engine, record, options, literals, text);
                if (::testing::Test::HasFatalFailure()) break;
            }
            return true;
        });
    EXPECT_GT(used, 3000);

    // Operators after `(`, and groups of an operator alone, whose rewrites move operators.
    static const char* const pieces[] = {"a", "b", "c",    "ab",       "*",   "+",   "?",  "|", "(",
                                         ")", ".", "[ab]", "\x82\xa0", "\\*", "(*)", "(?", "(+"};
    static const char* const text_pieces[] = {"a", "b", "c", "*", "\x82\xa0", " ", "\x16"};
    std::mt19937 random(31);
    int with_literals = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string pattern;
        for (int n = 1 + static_cast<int>(random() % 8); n > 0; --n)
            pattern += pieces[random() % std::size(pieces)];
        regex_engine engine;
        const bool word_mode = random() % 4 == 0;
        compiled_expr record = test::compile_for_match(engine, pattern, {word_mode});
        if (!record) continue;
        const std::vector<std::string> literals = required_literals_of(record);
        if (literals.empty()) continue;
        ++with_literals;
        for (int t = 0; t < 8; ++t) {
            std::string text;
            for (int n = static_cast<int>(random() % 10); n > 0; --n)
                text += text_pieces[random() % std::size(text_pieces)];
            SCOPED_TRACE("pattern \"" + visible(pattern) + "\" text \"" + visible(text) + "\"");
            expect_every_match_holds_a_literal(engine, record, match_options{word_mode}, literals,
                                               text);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    EXPECT_GT(with_literals, 2000);
}

// What the prefixes of a few forms are: the spellings of the first characters, cut at the
// length asked for, and none where a position takes no byte at the start.
TEST(MatchStarts, PrefixesOfKnownForms) {
    const struct {
        const char* expression;
        std::size_t length;
        std::vector<std::string> prefixes;  // empty: none found
    } cases[] = {
        {"[ab]([cd]|ef)g", 3, {"acg", "adg", "aefg", "bcg", "bdg", "befg"}},
        {"[ab]([cd]|ef)g", 2, {"ac", "ad", "ae", "bc", "bd", "be"}},
        {"[\x82\xad\xb8][\x83\x5f\xc0]x",
         4,
         {"\x82\xad\x83\x5f", "\x82\xad\xc0x", "\xb8\x83\x5fx", "\xb8\xc0x"}},
        {"[ab]b*c", 3, {"abb", "abc", "ac", "bbb", "bbc", "bc"}},
        {"[ab]b\\>", 4, {"ab", "bb"}},
        {"a|bc", 4, {"a", "bc"}},
        {"\\<ab", 4, {}},
        {"[\x83\x40-\x83\x96]x", 4, {}},
        {"x?", 4, {}},
    };
    for (const auto& c : cases) {
        regex_engine engine;
        compiled_expr record = test::compile_for_match(engine, c.expression);
        ASSERT_TRUE(record) << c.expression;
        match_prefixes prefixes;
        const bool found = find_match_prefixes(record, c.length, prefixes);
        std::vector<std::string> got(prefixes.text, prefixes.text + prefixes.count);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(found, !c.prefixes.empty()) << c.expression;
        EXPECT_EQ(got, c.prefixes) << c.expression;
    }
}

// On random texts, some starting with one of `matches`: the matcher's match is the earliest of
// their occurrences that starts a character, and at one start the longest.
void expect_whole_matches_are_every_match(generator& gen, regex_engine& engine,
                                          compiled_expr record, match_options options,
                                          const std::vector<std::string>& matches,
                                          const std::string& pattern) {
    for (int t = 0; t < 6; ++t) {
        std::string text = gen.text();
        if (gen.chance(50))
            text.insert(0, matches[gen.between(0, static_cast<int>(matches.size()) - 1)]);
        engine.re_error = 0;
        const test::match_outcome got = test::run_match(engine, record, text, 0, options);
        SCOPED_TRACE("pattern \"" + visible(pattern) + "\" text \"" + visible(text) + "\"");
        test::match_outcome want;
        for (std::size_t at : boundaries(text)) {
            for (const std::string& m : matches) {
                if (text.compare(at, m.size(), m) != 0) continue;
                if (want.result == 0 || m.size() > want.length) want.length = m.size();
                want.result = 1;
                want.position = static_cast<std::ptrdiff_t>(at);
            }
            if (want.result == 1) break;
        }
        ASSERT_EQ(got.result, want.result);
        if (want.result == 0) continue;
        ASSERT_EQ(got.position, want.position);
        ASSERT_EQ(got.length, want.length);
    }
}

// The whole matches of a record, where it has few, are what it matches.
TEST(MatchStarts, WholeMatchesAreEveryMatch) {
    int used =
        for_random_records(77003, [](generator& gen, regex_engine& engine, compiled_expr record,
                                     match_options options, const std::string& pattern) {
            std::vector<std::string> matches;
            if (!find_whole_matches(record, 64, 64, matches)) return false;
            expect_whole_matches_are_every_match(gen, engine, record, options, matches, pattern);
            return true;
        });
    EXPECT_GT(used, 500);  // the generator's forms do reach whole matches
}

TEST(MatchStarts, WholeMatchesOfKnownForms) {
    const struct {
        const char* expression;
        std::vector<std::string> matches;  // empty: none found
    } cases[] = {
        {"colou?r", {"color", "colour"}},
        {"[ab](c|de)", {"ac", "ade", "bc", "bde"}},
        {"\x93\xfa|\x96\x7b[\x82\xa0x]", {"\x93\xfa", "\x96\x7bx", "\x96\x7b\x82\xa0"}},
        {"ab", {"ab"}},
        {"ab*", {}},
        {"^ab", {}},
        {"ab$", {}},
        {"\\<ab", {}},
        {"x?", {}},
        {"a.", {}},
        {"[a-c]x", {"ax", "bx", "cx"}},
        {"[\x83\x40-\x83\x96]x", {}},
        {"[^a]", {}},
    };
    for (const auto& c : cases) {
        regex_engine engine;
        compiled_expr record = test::compile_for_match(engine, c.expression);
        ASSERT_TRUE(record) << c.expression;
        std::vector<std::string> got;
        const bool found = find_whole_matches(record, 64, 64, got);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(found, !c.matches.empty()) << c.expression;
        EXPECT_EQ(got, c.matches) << c.expression;
    }
    // More, or longer, than asked for: none.
    regex_engine engine;
    std::vector<std::string> got;
    EXPECT_FALSE(find_whole_matches(test::compile_for_match(engine, "[ab][cd][ef]"), 7, 64, got));
    EXPECT_TRUE(find_whole_matches(test::compile_for_match(engine, "[ab][cd][ef]"), 8, 64, got));
    EXPECT_FALSE(find_whole_matches(test::compile_for_match(engine, "abcd"), 8, 3, got));
}

TEST(MatchStarts, WholeLiteralOnlyForPlainStrings) {
    const struct {
        const char* expression;
        const char* literal;
    } cases[] = {{"abc", "abc"},    {"\x93\xfa\x96\x7b", "\x93\xfa\x96\x7b"},
                 {"abc*", nullptr}, {"ab|c", nullptr},
                 {"^ab", nullptr},  {"a[bc]", nullptr},
                 {"ab$", nullptr}};
    for (const auto& c : cases) {
        regex_engine engine;
        compiled_expr record = test::compile_for_match(engine, c.expression);
        ASSERT_TRUE(record) << c.expression;
        const char* got = whole_literal(record);
        if (c.literal == nullptr) {
            EXPECT_EQ(got, nullptr) << c.expression;
        } else {
            EXPECT_STREQ(got, c.literal) << c.expression;
        }
    }
}

}  // namespace
}  // namespace sjgrep
