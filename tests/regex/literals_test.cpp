// Required literals: the longest literal run of each top-level alternative, the token-string
// rewrites made on the way (dissolved groups, merged starred atoms), their errors, the noting
// of a line anchor (has_line_anchor), random texts through every front-end stage under the
// sanitizers, and, last, the former bugs.
#include "regex/literals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "regex/token_text.h"
#include "regex/tokens.h"

namespace sjgrep {
namespace {

using test::token_text;
using test::tokenize;

struct literal_result {
    int count = 0;
    std::vector<std::string> literals;  // as many as count says
    std::string tokens;                 // the token string after the rewrites, as text
};

literal_result collect(regex_engine& engine, const std::string& text) {
    std::string tokens = tokenize(engine, text);
    EXPECT_EQ(engine.re_error, 0) << text;
    std::vector<std::uint8_t> buffer(tokens.size() + 1, 0xEE);
    auto* token_bytes = reinterpret_cast<std::uint8_t*>(tokens.data());
    literal_result r;
    r.count = collect_literals(engine, token_bytes, buffer.data());
    const char* literal = reinterpret_cast<const char*>(buffer.data());
    for (int i = 0; i < r.count; ++i) {
        r.literals.emplace_back(literal);
        literal += r.literals.back().size() + 1;
    }
    r.tokens = token_text(token_bytes);
    return r;
}

// A byte that only a token code has in a token string: the tokenizer refuses these bytes as
// characters of an expression.
bool holds_token_code(const std::string& literal) {
    for (const unsigned char b : literal) {
        if ((b >= TOK_EMPTY && b <= TOK_ANY) || (b >= TOK_NEGATE && b <= max_token_code))
            return true;
    }
    return false;
}

struct literal_case {
    std::string text;
    std::vector<std::string> literals;
    std::string tokens;  // after the rewrites
};

TEST(Literals, LongestRunOfEachAlternative) {
    const std::vector<literal_case> cases = {
        {"abc", {"abc"}, "abc"},
        {"abc|de", {"abc", "de"}, "abc|de"},
        {"abc+", {"ab"}, "abc+"},  // the byte before an operator is not part of the run
        {"abc.de", {"abc"}, "abc.de"},
        {"ab.cd", {"cd"}, "ab.cd"},  // of equally long runs the last
        {"ab(c|d)ef", {"ef"}, "ab(c|d)ef"},
        {"ab(cd)ef", {"abcdef"}, "abcdef"},  // a group without bar or operator dissolves
        {"a(b(c)d)e", {"abcde"}, "abcde"},
        {"a(b(c|x)d)e", {"e"}, "a(b(c|x)d)e"},  // a bar in a nested group counts
        {"ab([|]d)e", {"de"}, "ab[\\|]de"},
        {"(ab)*c", {"c"}, "(ab)*c"},
        {"(a)*b", {"b"}, "a*b"},
        {"(.)*a", {"a"}, ".*a"},
        {"(|)*a", {"a"}, "(|)*a"},  // a lone bar keeps its parentheses
        {"[a]*b", {"b"}, "[a]*b"},
        {"^abc$", {"abc"}, "^abc$"},
        {"\\<abc\\>", {"abc"}, "\\<abc\\>"},
        {"\\wabc", {"abc"}, "\\wabc"},
        {"a\\tb", {"a\tb"}, "a\\x09b"},
        {"x\x82\xa0\x82\xa2y+", {"x\x82\xa0\x82\xa2"}, "x\\x82\\xa0\\x82\\xa2y+"},
        // An operator standing as an atom is no text: no match passes through it.
        {"*a", {"a"}, "*a"},
        {"+a+", {}, "+a+"},
        {"a|*b", {"a", "b"}, "a|*b"},
        {"ab+*c", {"c"}, "ab+*c"},
        {"ab|?cd", {"ab", "cd"}, "ab|?cd"},
        {"(*a)b", {"ab"}, "*ab"},
        // A rewrite that puts such an operator after a literal makes it that literal's: ab(?c)
        // is ab?c, which matches "ac"; aa(*)**b is aa***b, which matches "ab".
        {"ab(?c)", {"c"}, "ab?c"},
        {"abc(+d)", {"ab"}, "abc+d"},
        {"xy(ab)(*c)", {"xya"}, "xyab*c"},
        {"aa(*)**b", {"b"}, "aa***b"},
        {"aaa(*)**b", {"aa"}, "aaa***b"},
        {"ab(?*c)", {"c"}, "ab?*c"},
        {"ab((?c))", {"c"}, "ab?c"},
        {"ab*b*c", {"c"}, "ab*c"},
        {"a|b|c|d|e|f|g", {"a", "b", "c", "d", "e", "f", "g"}, "a|b|c|d|e|f|g"},
        // No literal when any alternative has none, or is empty.
        {"", {}, ""},
        {"()", {}, ""},
        {".|a|b", {}, ".|a|b"},
        {"|a", {}, "|a"},
        {"a||b", {}, "a||b"},
        {"a|", {}, "a|"},
        {"(a|b)", {}, "(a|b)"},
        // Neighbouring starred copies of one one-byte atom merge; none yields a literal.
        {"x*x*", {}, "x*"},
        {"x*x?", {}, "x*"},
        {"x+x*", {}, "x+"},
        {"x+x?", {}, "x+"},
        {"x*x+", {}, "x+"},
        {"x?x*", {}, "x*"},
        {"x?x+", {}, "x+"},
        {"x+x+", {}, "xx+"},
        {"x?x?", {}, "x?x?"},
        {"x*x*x*", {}, "x*"},
        {"x+x+x+", {}, "xxx+"},
        {"x?x+x*", {}, "x+"},
        {".*.*", {}, ".*"},
        {"x*(x)*", {}, "x*"},
        {"x*y*x*", {}, "x*y*x*"},  // only direct neighbours
        {"(xy)*(xy)*", {}, "(xy)*(xy)*"},
        // The alternatives after one without a literal are left as they are.
        {"x*x*|.|y*y*", {}, "x*|.|y*y*"},
    };
    for (const literal_case& c : cases) {
        regex_engine engine;
        const literal_result r = collect(engine, c.text);
        EXPECT_EQ(engine.re_error, 0) << c.text;
        EXPECT_EQ(r.count, static_cast<int>(c.literals.size())) << c.text;
        EXPECT_EQ(r.literals, c.literals) << c.text;
        EXPECT_EQ(r.tokens, c.tokens) << c.text;
    }
}

TEST(Literals, Errors) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"()*", RE_SYNTAX},
        {"a()+b", RE_SYNTAX},
        {"a)b", RE_SYNTAX},
        {"a|b)", RE_SYNTAX},
        {"a|b|c|d|e|f|g|h", RE_LIMIT},
        {"a|b|c|d|e|f|g|h|.", RE_LIMIT},  // eight literal-bearing alternatives in a row
        {"((((((((a))))))))", RE_LIMIT},  // eight groups open at once
    };
    for (const auto& [text, error] : cases) {
        regex_engine engine;
        EXPECT_EQ(collect(engine, text).count, -1) << text;
        EXPECT_EQ(engine.re_error, error) << text;
    }
}

// A line anchor anywhere sets has_line_anchor, even where the walk does not look for literals.
TEST(Literals, LineAnchorAnywhereIsNoted) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"^abc$", true},  {"abc$", true},     {"(a|^b)", true}, {".|^a", true},
        {"(^a)*b", true}, {"\\^a\\$", false}, {"[$^]a", false}, {"\\<a\\>.\\w", false},
    };
    for (const auto& [text, anchored] : cases) {
        regex_engine engine;
        collect(engine, text);
        EXPECT_EQ(engine.has_line_anchor, anchored) << text;
    }
}

TEST(Literals, RewritesComeBeforeTheWrap) {
    regex_engine engine;
    std::string tokens = tokenize(engine, "(.)*a|b");
    auto* token_bytes = reinterpret_cast<std::uint8_t*>(tokens.data());
    std::vector<std::uint8_t> literals(tokens.size() + 1);
    EXPECT_EQ(collect_literals(engine, token_bytes, literals.data()), 2);
    std::vector<std::uint8_t> wrapped(wrap_room(tokens.size()));
    wrap_expression(engine, wrapped.data(), token_bytes, false);
    EXPECT_EQ(token_text(wrapped.data()), "(^.*a|b)");
    EXPECT_TRUE(engine.has_line_anchor);
}

// Random byte strings through every front-end stage, each in a buffer of exactly the size it
// is promised, so that the sanitizers see any byte read or written past it.
TEST(FrontEndFuzz, RandomTextsStayInsideTheirBuffers) {
    static const char* const pieces[] = {
        "(", ")", "|", "*", "+", "?", ".",    "^",    "$",    "[",    "]",    "-",    "\\",   "a",
        "b", "0", "1", "7", "<", "w", "\x82", "\xa0", "\x5c", "\x7c", "\x02", "\x0f", "\x15", "\\0",
    };
    std::mt19937 random(20240611);
    for (int round = 0; round < 4000; ++round) {
        const std::size_t length = random() % 261;
        std::string text;
        while (text.size() < length) {
            if (round % 2 == 0) {
                text += static_cast<char>(random() % 256);  // 0 bytes too
            } else {
                text += pieces[random() % std::size(pieces)];
            }
        }
        text.resize(length);

        regex_engine engine;
        const bool word_mode = round % 3 == 0;
        std::vector<std::uint8_t> buffer(token_room(text.size()));
        std::copy(text.begin(), text.end(), buffer.begin());
        tokenize(engine, buffer.data(), text.size());
        ASSERT_LE(engine.re_error, 0);
        const bool tokenized = engine.re_error == 0;

        // Go on whatever the tokenizer said, to walk malformed token strings too.
        engine.re_error = 0;
        const std::size_t token_length = std::strlen(reinterpret_cast<char*>(buffer.data()));
        std::vector<std::uint8_t> literals(token_length + 1);
        const int count = collect_literals(engine, buffer.data(), literals.data());
        ASSERT_TRUE(count >= -1 && count <= 7) << count;
        ASSERT_EQ(count == -1, engine.re_error != 0);
        // The literals of a well-formed token string are text of the expression alone.
        const char* literal = reinterpret_cast<const char*>(literals.data());
        for (int i = 0; tokenized && i < count; ++i) {
            ASSERT_FALSE(holds_token_code(literal)) << "round " << round;
            literal += std::strlen(literal) + 1;
        }

        engine.re_error = 0;
        const std::size_t rewritten = std::strlen(reinterpret_cast<char*>(buffer.data()));
        std::vector<std::uint8_t> wrapped(wrap_room(rewritten));
        const int added = wrap_expression(engine, wrapped.data(), buffer.data(), word_mode);
        if (engine.re_error == 0) {
            ASSERT_EQ(std::strlen(reinterpret_cast<char*>(wrapped.data())),
                      rewritten + 2 + static_cast<std::size_t>(added));
            skip_atom(engine, wrapped.data());
        }
    }
}

// ---- former bugs -------------------------------------------------------------------------

// Operators standing as atoms (an operator after no atom) were merged like starred copies of
// one atom, which paired the rest differently from how the graph reads them: they are left as
// they stand. Being no text, they give no literal either.
TEST(LiteralsFormerBugs, OperatorsStandingAsAtomsAreNotMerged) {
    regex_engine engine;
    const literal_result r = collect(engine, "*+*+*");
    EXPECT_EQ(engine.re_error, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.tokens, "*+*+*");
}

// A literal held the token code of an operator standing as an atom (`*a` gave "\x16a"), which
// no text holds; the driver then threw away every literal of such an expression.
TEST(LiteralsFormerBugs, LiteralsHoldNoTokenCode) {
    for (const char* text : {"*a", "+a+", "a|*b", "x|?y+z", "((a)|*)b"}) {
        regex_engine engine;
        for (const std::string& literal : collect(engine, text).literals)
            EXPECT_FALSE(holds_token_code(literal)) << text;
    }
}

}  // namespace
}  // namespace sjgrep
