// re_match on long lines (1,000 to 100,000 bytes): against the reference matcher on random
// expressions, and the answers for forms whose search from one start goes far along the line or
// branches at every character. re_match never gives up on a line, so re_error stays 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "regex/expression_generator.h"
#include "regex/match_support.h"
#include "regex/reference_matcher.h"

namespace sjgrep {
namespace {

using test::generator;
using test::ref_node;
using test::visible;

// The first character boundary at or after byte `offset`.
std::size_t boundary_from(const std::string& text, std::size_t offset) {
    std::size_t i = 0;
    while (i < offset)
        i += is_lead_byte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    return i;
}

// A long line for a failure message: each character with its repeat count, cut short.
std::string describe(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < 300;) {
        std::size_t size =
            is_lead_byte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
        std::size_t count = 1;
        while (i + (count + 1) * size <= text.size() &&
               text.compare(i + count * size, size, text, i, size) == 0)
            ++count;
        out += visible(text.substr(i, size));
        if (count > 1) out += "{" + std::to_string(count) + "}";
        i += count * size;
    }
    return out.size() < 300 ? out : out + "...";
}

// re_match with longest_match on gives the reference's start and longest length; with it off
// the same start and one of the reference's lengths.
void expect_agreement(regex_engine& engine, compiled_expr record, bool word_mode,
                      const std::string& text, std::size_t search, const test::ref_result& want) {
    for (bool longest : {true, false}) {
        SCOPED_TRACE(longest ? "longest" : "first");
        engine.re_error = 0;
        test::match_outcome got =
            test::run_match(engine, record, text, search, match_options{word_mode, longest});
        ASSERT_EQ(got.re_error, 0);
        test::assert_reference_answer(got, want, longest);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(MatchLongText, AgreesWithTheReferenceMatcher) {
    generator gen(20250302);
    for (int round = 0; round < 300; ++round) {
        ref_node expr = gen.expression();
        std::string pattern = test::render(expr);
        bool word_mode = gen.chance(25);

        regex_engine engine;
        compiled_expr record = test::compile_generated(engine, pattern, word_mode);
        if (!record) continue;
        std::string text = gen.long_text();
        std::size_t search =
            gen.chance(75) ? 0 : boundary_from(text, gen.between(0, static_cast<int>(text.size())));
        test::ref_result want =
            test::reference_match(expr, text, search, word_mode, engine.word_table);
        SCOPED_TRACE("round " + std::to_string(round) + " pattern \"" + visible(pattern) +
                     "\" text of " + std::to_string(text.size()) + " bytes \"" + describe(text) +
                     "\" search " + std::to_string(search) + (word_mode ? " word" : ""));
        expect_agreement(engine, record, word_mode, text, search, want);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Expression trees for the table below.
ref_node leaf(ref_node::kind_t kind, std::uint16_t code = 0) {
    return ref_node{kind, code, false, {}, {}};
}
ref_node lit(std::uint16_t code) {
    return leaf(ref_node::literal, code);
}
ref_node seq(std::initializer_list<ref_node> kids) {
    return ref_node{ref_node::sequence, 0, false, {}, kids};
}
// A choice of sequences: a group, or the whole expression.
ref_node alt(std::initializer_list<ref_node> sequences) {
    return ref_node{ref_node::choice, 0, false, {}, sequences};
}
ref_node op(ref_node::kind_t kind, ref_node operand) {
    return ref_node{kind, 0, false, {}, {std::move(operand)}};
}

std::string repeat(const std::string& part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// A line of about 50 KB with one "the" near its start and one "of" near its end.
std::string the_and_of() {
    return "in the" + repeat(" a bcd xyz", 5000) + " of it";
}

// Forms that branch at every character or go on to the end of the line from every start, with
// the leftmost match and its longest length (position -1: no match), also checked against the
// reference.
TEST(MatchLongText, FormsThatExploreFar) {
    const ref_node a = lit('a');
    const ref_node b = lit('b');
    const ref_node c = lit('c');
    const ref_node a_or_aa = alt({seq({a}), seq({a, a})});
    const ref_node hira_a_or_twice = alt({seq({lit(0x82A0)}), seq({lit(0x82A0), lit(0x82A0)})});
    const ref_node seven_a =
        alt({seq({a}), seq({a}), seq({a}), seq({a}), seq({a}), seq({a}), seq({a})});
    const ref_node ab_star_or_a = alt({seq({op(ref_node::star, alt({seq({a, b})}))}), seq({a})});
    const ref_node a_star_group = alt({seq({op(ref_node::star, a)})});
    const ref_node the_any_of =
        alt({seq({lit('t'), lit('h'), lit('e'), op(ref_node::star, leaf(ref_node::any)), lit('o'),
                  lit('f')})});
    const std::string hira_a = "\x82\xa0";
    const std::string hira_i = "\x82\xa2";
    const std::string a10k(10000, 'a');
    const std::string a20k(20000, 'a');

    const struct {
        const char* pattern;
        ref_node expr;
        std::string text;
        std::ptrdiff_t position;
        std::size_t length;
    } cases[] = {
        {"(a|aa)*b", alt({seq({op(ref_node::star, a_or_aa), b})}), a10k, -1, 0},
        {"(a|aa)*b", alt({seq({op(ref_node::star, a_or_aa), b})}), a10k + "b", 0, 10001},
        {"(a|aa)*b", alt({seq({op(ref_node::star, a_or_aa), b})}),
         repeat("a", 3000) + "c" + repeat("a", 3000) + "b", 3001, 3001},
        {"(\x82\xa0|\x82\xa0\x82\xa0)*\x82\xa2",
         alt({seq({op(ref_node::star, hira_a_or_twice), lit(0x82A2)})}), repeat(hira_a, 10000), -1,
         0},
        {"(\x82\xa0|\x82\xa0\x82\xa0)*\x82\xa2",
         alt({seq({op(ref_node::star, hira_a_or_twice), lit(0x82A2)})}),
         repeat(hira_a, 10000) + hira_i, 0, 20002},
        {"(a|a|a|a|a|a|a)+b", alt({seq({op(ref_node::plus, seven_a), b})}), a10k, -1, 0},
        {"(a|a|a|a|a|a|a)+b", alt({seq({op(ref_node::plus, seven_a), b})}), a10k + "b", 0, 10001},
        {"the.*of", the_any_of, the_and_of(), 3, the_and_of().size() - 6},
        {"(a*)*b", alt({seq({op(ref_node::star, a_star_group), b})}), a20k, -1, 0},
        {"(a*)*b", alt({seq({op(ref_node::star, a_star_group), b})}), "c" + a20k + "b", 1, 20001},
        {"(a|a)*c", alt({seq({op(ref_node::star, alt({seq({a}), seq({a})})), c})}), a20k, -1, 0},
        {"(a|a)*c", alt({seq({op(ref_node::star, alt({seq({a}), seq({a})})), c})}),
         "b" + a20k + "c", 1, 20001},
        {"((ab)*|a)*c", alt({seq({op(ref_node::star, ab_star_or_a), c})}), repeat("ab", 10000), -1,
         0},
        {"((ab)*|a)*c", alt({seq({op(ref_node::star, ab_star_or_a), c})}),
         repeat("ab", 10000) + "aac", 0, 20003},
        {".*", alt({seq({op(ref_node::star, leaf(ref_node::any))})}), repeat("ab ", 666) + "ab", 0,
         2000},
        {"a.*b", alt({seq({a, op(ref_node::star, leaf(ref_node::any)), b})}), repeat("a", 600), -1,
         0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE("pattern \"" + visible(row.pattern) + "\" text \"" + describe(row.text) +
                     "\"");
        ASSERT_EQ(test::render(row.expr), row.pattern);
        regex_engine engine;
        compiled_expr record = test::compile_for_match(engine, row.pattern);
        ASSERT_TRUE(record) << engine.re_error;
        test::ref_result want =
            test::reference_match(row.expr, row.text, 0, false, engine.word_table);
        ASSERT_EQ(want.found, row.position >= 0);
        if (want.found) {
            ASSERT_EQ(static_cast<std::ptrdiff_t>(want.position), row.position);
            ASSERT_EQ(want.lengths.back(), row.length);
        }
        expect_agreement(engine, record, false, row.text, 0, want);
    }
}

}  // namespace
}  // namespace sjgrep
