// Differential test: re_match against the reference matcher on random short Shift-JIS lines
// and random expressions of the plain syntax (literals, `.`, classes, `*`, `+`, `?`,
// alternatives, groups, `^` and `$`).
//
// The generator keeps to the forms whose meaning the compiler does not leave to choice: a
// group carries no operator or `+` (a group under `*` or `?` need not be optional); `^` only
// starts and `$` only ends a top-level alternative, with no operator; no alternative is empty;
// a top-level alternative starts with a literal, a class, `.` without operator, `^`, or `.*`
// followed by no `.` with an operator and no group (so the rewrites of starred atoms and of
// groups never make or unmake a leading `.*`, which anchors its alternative).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "regex/match_starts.h"
#include "regex/match_support.h"
#include "regex/reference_matcher.h"

namespace sjgrep {
namespace {

using test::ref_member;
using test::ref_node;
using test::visible;

// Characters of the texts and expressions. ア and 0x83 0x61 have the trail bytes A and a,
// ＝ a trail byte that is also a lead byte; ｱ is half-width katakana.
const std::uint16_t single_chars[] = {'a', 'b', 'c', 'A', ' ', 0xB1};
const std::uint16_t double_chars[] = {0x82A0, 0x82A2, 0x8341, 0x8181, 0x88EA, 0x8361};
const ref_member single_ranges[] = {{'a', 'b', false}, {' ', 0xB1, false}, {'c', 'a', false}};
const ref_member double_ranges[] = {
    {0x82A0, 0x82A2, true}, {0x8181, 0x88EA, true}, {0x8341, 0xEAA4, true}};

class generator {
  public:
    explicit generator(unsigned seed) : random_(seed) {}

    bool chance(int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random_) < percent;
    }
    int between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[between(0, static_cast<int>(N) - 1)];
    }

    std::uint16_t character() { return chance(50) ? pick(single_chars) : pick(double_chars); }

    std::string text() {
        std::string out;
        int length = between(0, 9);
        for (int i = 0; i < length; ++i) {
            if (chance(5)) {
                out += chance(50) ? '\r' : '\n';
                continue;
            }
            std::uint16_t c = character();
            if (c > 0xFF) out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
        if (chance(15)) out += '\r';
        if (chance(5)) out += '\x82';  // a lead byte with nothing after it
        return out;
    }

    ref_node expression() {
        ref_node top{ref_node::choice, 0, false, {}, {}};
        int alternatives = between(1, 3);
        for (int i = 0; i < alternatives; ++i)
            top.kids.push_back(top_alternative());
        return top;
    }

  private:
    static ref_node leaf(ref_node::kind_t kind) { return ref_node{kind, 0, false, {}, {}}; }

    ref_node literal() {
        ref_node n = leaf(ref_node::literal);
        n.code = character();
        return n;
    }

    ref_node char_class() {
        ref_node n = leaf(ref_node::char_class);
        n.negated = chance(30);
        int members = between(1, 3);
        for (int i = 0; i < members; ++i) {
            switch (between(0, 3)) {
                case 0: {
                    std::uint16_t c = pick(single_chars);
                    n.members.push_back({c, c, false});
                    break;
                }
                case 1: {
                    std::uint16_t c = pick(double_chars);
                    n.members.push_back({c, c, true});
                    break;
                }
                case 2:
                    n.members.push_back(pick(single_ranges));
                    break;
                default:
                    n.members.push_back(pick(double_ranges));
                    break;
            }
        }
        return n;
    }

    ref_node with_operator(ref_node atom, bool allow_star_and_quest) {
        int roll = between(0, 7);
        ref_node::kind_t op = roll == 5   ? ref_node::plus
                              : roll == 6 ? ref_node::star
                              : roll == 7 ? ref_node::quest
                                          : ref_node::sequence;
        if (op == ref_node::sequence) return atom;
        if (!allow_star_and_quest && op != ref_node::plus) return atom;
        ref_node n = leaf(op);
        n.kids.push_back(std::move(atom));
        return n;
    }

    // A literal or a class with any operator, or `.` without one.
    ref_node leading_atom() {
        int roll = between(0, 4);
        if (roll == 0) return leaf(ref_node::any);
        return with_operator(roll < 3 ? literal() : char_class(), true);
    }

    ref_node atom(int depth) {
        int roll = between(0, 9);
        if (roll < 5) return with_operator(literal(), true);
        if (roll < 7) return with_operator(leaf(ref_node::any), true);
        if (roll < 9 || depth >= 2) return with_operator(char_class(), true);
        ref_node group = leaf(ref_node::choice);
        int alternatives = between(1, 3);
        for (int i = 0; i < alternatives; ++i) {
            ref_node seq = leaf(ref_node::sequence);
            int atoms = between(1, 3);
            for (int j = 0; j < atoms; ++j)
                seq.kids.push_back(atom(depth + 1));
            group.kids.push_back(std::move(seq));
        }
        return with_operator(std::move(group), false);
    }

    ref_node top_alternative() {
        ref_node seq = leaf(ref_node::sequence);
        int atoms = between(0, 3);
        if (chance(15)) {
            seq.kids.push_back(leaf(ref_node::line_start));
        } else if (chance(12)) {
            ref_node any_star = leaf(ref_node::star);
            any_star.kids.push_back(leaf(ref_node::any));
            seq.kids.push_back(std::move(any_star));
            if (atoms > 0) {
                seq.kids.push_back(chance(50) ? literal() : char_class());
                --atoms;
            }
        } else {
            seq.kids.push_back(leading_atom());
            --atoms;
        }
        for (int i = 0; i < atoms; ++i)
            seq.kids.push_back(atom(0));
        if (chance(15)) seq.kids.push_back(leaf(ref_node::line_end));
        return seq;
    }

    std::mt19937 random_;
};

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
        engine.word_mode = word_mode;
        compiled_expr record = test::compile_for_match(engine, pattern);
        if (!record) {
            // more than eight entries in one state is the only refusal these forms can meet
            ASSERT_EQ(engine.re_error, RE_LIMIT) << "pattern " << visible(pattern);
            continue;
        }
        engine.longest_match = longest;
        for (int t = 0; t < 4; ++t) {
            std::string text = gen.text();
            std::vector<std::size_t> starts = boundaries(text);
            std::size_t search =
                gen.chance(75) ? 0 : starts[gen.between(0, static_cast<int>(starts.size()) - 1)];
            engine.re_error = 0;
            test::match_outcome got = test::run_match(engine, record, text, search);
            ASSERT_EQ(got.re_error, 0);
            test::ref_result want =
                test::reference_match(expr, text, search, word_mode, engine.word_table);
            SCOPED_TRACE("pattern \"" + visible(pattern) + "\" text \"" + visible(text) +
                         "\" search " + std::to_string(search) + (word_mode ? " word" : "") +
                         (longest ? " longest" : " first"));
            ASSERT_EQ(got.result, want.found ? 1 : 0);
            if (!want.found) continue;
            ASSERT_EQ(got.position, static_cast<std::ptrdiff_t>(want.position));
            if (longest) {
                ASSERT_EQ(got.length, want.lengths.back());
            } else {
                ASSERT_NE(std::find(want.lengths.begin(), want.lengths.end(), got.length),
                          want.lengths.end())
                    << "length " << got.length;
            }
        }
    }
}

// On random texts: one that holds none of `strings` gets no match and no failure from
// re_match, and every match starts with one of them.
void expect_matches_start_with_one(generator& gen, regex_engine& engine, compiled_expr record,
                                   const std::vector<std::string>& strings,
                                   const std::string& pattern) {
    for (int t = 0; t < 6; ++t) {
        std::string text = gen.text();
        engine.re_error = 0;
        test::match_outcome got = test::run_match(engine, record, text, 0);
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
// Compiles 20000 random expressions (word mode at times) and hands each record to `check`,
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
        engine.word_mode = gen.chance(25);
        compiled_expr record = test::compile_for_match(engine, pattern);
        if (!record) continue;
        if (check(gen, engine, record, pattern)) ++used;
        if (::testing::Test::HasFatalFailure()) break;
    }
    return used;
}

TEST(MatchStarts, NoMatchStartsWithoutOne) {
    int used = for_random_records(77001, [](generator& gen, regex_engine& engine,
                                            compiled_expr record, const std::string& pattern) {
        match_starts starts;
        if (!find_match_starts(record, starts)) return false;
        expect_matches_start_with_one(
            gen, engine, record, std::vector<std::string>(starts.text, starts.text + starts.count),
            pattern);
        return true;
    });
    EXPECT_GT(used, 1000);  // the generator's forms do reach the start strings
}

// The same for the longer prefixes of the first few characters, at each length the scanners
// may ask for.
TEST(MatchStarts, NoMatchWithoutOneOfThePrefixes) {
    int used = for_random_records(77002, [](generator& gen, regex_engine& engine,
                                            compiled_expr record, const std::string& pattern) {
        const std::size_t lengths[] = {1, 2, 3, 4, 6, 9};
        const std::size_t length = lengths[gen.between(0, 5)];
        match_prefixes prefixes;
        if (!find_match_prefixes(record, length, prefixes)) return false;
        std::vector<std::string> strings(prefixes.text, prefixes.text + prefixes.count);
        for (const std::string& prefix : strings)
            EXPECT_LE(prefix.size(), static_cast<std::size_t>(match_prefixes::max_length));
        SCOPED_TRACE("length " + std::to_string(length));
        expect_matches_start_with_one(gen, engine, record, strings, pattern);
        return true;
    });
    EXPECT_GT(used, 500);  // the generator's forms do reach the prefixes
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
