// Position graph and state lists, built from hand-written wrapped token strings so that the
// lists show this stage alone (no literal rewrites, no emission).
#include "regex/graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "equiv/word_table.h"
#include "regex/compile_layout.h"
#include "regex/tokens.h"
#include "support/record_dump.h"

namespace sjgrep {
namespace {

// A wrapped token string written in expression notation: ( ) | * + ? . ^ $ < > [ ] are the
// tokens (< and > the word boundaries), inside a class a leading ^ negates and - is a range;
// a backslash makes the next byte a literal.
std::string wrapped(const std::string& text) {
    std::string out;
    bool in_class = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        std::uint8_t t = 0;
        if (c == '\\') {
            out += text[++i];
            continue;
        }
        if (in_class) {
            if (c == ']') t = TOK_CLASS_END, in_class = false;
            if (c == '-') t = TOK_RANGE;
            if (c == '^' && out.back() == static_cast<char>(TOK_CLASS)) t = TOK_NEGATE;
        } else {
            const std::string syntax = "()|*+?.^$<>[";
            const std::uint8_t tokens[] = {TOK_OPEN, TOK_CLOSE,      TOK_ALT,      TOK_STAR,
                                           TOK_PLUS, TOK_QUEST,      TOK_ANY,      TOK_BOL,
                                           TOK_EOL,  TOK_WORD_START, TOK_WORD_END, TOK_CLASS};
            std::size_t k = syntax.find(c);
            if (k != std::string::npos) t = tokens[k];
            in_class = t == TOK_CLASS;
        }
        out += t != 0 ? static_cast<char>(t) : c;
    }
    return out;
}

struct graph_result {
    int error = 0;
    std::string lists;
    std::vector<std::uint8_t> graph = std::vector<std::uint8_t>(graph_layout::size);
    std::vector<std::uint8_t> work = std::vector<std::uint8_t>(work_layout::size);
};

// Builds the positions and the state lists of `tokens` in buffers of the exact region sizes,
// so that the sanitizer reports any byte written outside them.
graph_result build(const std::string& tokens) {
    graph_result r;
    regex_engine engine;
    build_word_table(engine.word_table);
    std::copy(tokens.begin(), tokens.end(), r.graph.begin() + graph_layout::tokens);
    store16(r.graph.data() + graph_layout::length, static_cast<std::uint16_t>(tokens.size()));
    if (build_graph(engine, r.graph.data()) &&
        build_states(engine, r.work.data(), r.graph.data()) != nullptr) {
        r.lists = test::dump_state_lists(r.work.data());
    }
    r.error = engine.re_error;
    return r;
}

struct list_case {
    const char* tokens;
    const char* lists;
};

class StateLists : public testing::TestWithParam<list_case> {};

TEST_P(StateLists, AreClosedInSearchOrder) {
    graph_result r = build(wrapped(GetParam().tokens));
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.lists, GetParam().lists);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, StateLists,
    testing::Values(
        list_case{"(a|b)", "L0: 'a'>L3 'b'>L5\nL3: accept\nL5: accept\n"},
        list_case{"(a*b)", "L0: 'a'>L3 'b'>L6\nL3: 'a'>L3 'b'>L6\nL6: accept\n"},
        list_case{"(a?b+c)", "L0: 'a'>L3 'b'>L5\nL3: 'b'>L5\nL5: 'b'>L5 'c'>L8\nL8: accept\n"},
        list_case{"((|a))", "L0: 'a'>L3 accept\nL3: accept\n"},
        // After c the loop leaves first (d), then re-enters the whole group (x).
        list_case{"((x(a|b)c)*d)",
                  "L0: 'd'>L3 'x'>L5\nL3: accept\nL5: 'a'>L8 'b'>L10\nL8: 'c'>L12\n"
                  "L10: 'c'>L12\nL12: 'd'>L3 'x'>L5\n"},
        list_case{"(^.*abc)",
                  "L0: ^>L2\nL2: .>L5 'a'>L8\nL5: .>L5 'a'>L8\nL8: 'b'>L10\nL10: 'c'>L12\n"
                  "L12: accept\n"},
        // An operator with no atom before it is a byte of its own that nothing follows.
        list_case{"(*a)", "L0: '\\x16'>L2\nL2:\n"},
        list_case{"(a**)", "L0: 'a'>L3 '\\x16'>L6\nL3: 'a'>L3 '\\x16'>L6\nL6:\n"},
        list_case{"(<(ab)>)", "L0: \\<>L2\nL2: 'a'>L4\nL4: 'b'>L6\nL6: \\>>L8\nL8: accept\n"},
        // A starred or optional group may be left out; its bypass comes before its content.
        list_case{"((ab)*c)", "L0: 'c'>L3 'a'>L5\nL3: accept\nL5: 'b'>L7\nL7: 'c'>L3 'a'>L5\n"},
        list_case{"((ab)?c)", "L0: 'c'>L3 'a'>L5\nL3: accept\nL5: 'b'>L7\nL7: 'c'>L3\n"},
        // An empty last alternative is listed through the group's closing position.
        list_case{"((a|)b)", "L0: 'a'>L3 'b'>L5\nL3: 'b'>L5\nL5: accept\n"},
        list_case{"(a|)", "L0: 'a'>L3 accept\nL3: accept\n"},
        // An empty middle alternative is reached through its bar, after the entries before it.
        list_case{"(a||b)", "L0: 'a'>L4 'b'>L6 accept\nL4: accept\nL6: accept\n"},
        // Double-byte characters and classes take two bytes of a list.
        list_case{"(\x82\xa0[x]\x82\xa0)",
                  "L0: '\\x82\\xa0'>L3\nL3: [0]>L6\nL6: '\\x82\\xa0'>L9\nL9: accept\n"}));

TEST(StateLists, ClassItemsAreCopiedIntoTheWorkArea) {
    graph_result r = build(wrapped("([a-c]x[^\x82\xa0])"));
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.lists, "L0: [0]>L3\nL3: 'x'>L5\nL5: [1]>L8\nL8: accept\n");
    const std::uint8_t* work = r.work.data();
    auto items = [&](std::size_t k) {
        return std::string(
            reinterpret_cast<const char*>(work + load16(work + work_layout::class_entry(k))));
    };
    EXPECT_EQ(items(0), std::string("a\x12"
                                    "c"));
    EXPECT_EQ(items(1), std::string("\x0e\x82\xa0"));
}

TEST(StateLists, GroupOfMoreThanSevenAlternativesFails) {
    EXPECT_EQ(build(wrapped("(x(a|b|c|d|e|f|g))")).error, 0);
    EXPECT_EQ(build(wrapped("(x(a|b|c|d|e|f|g|h))")).error, RE_LIMIT);
    // The empty last alternative counts as one.
    EXPECT_EQ(build(wrapped("(x(a|b|c|d|e|f|))")).error, 0);
    EXPECT_EQ(build(wrapped("(x(a|b|c|d|e|f|g|))")).error, RE_LIMIT);
}

TEST(StateLists, SevenAlternativesFillTheFollowListWithoutSpilling) {
    graph_result r = build(wrapped("((a|b|c|d|e|f|g)y)"));
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.lists.substr(0, r.lists.find('\n')),
              "L0: 'a'>L8 'b'>L10 'c'>L12 'd'>L14 'e'>L16 'f'>L18 'g'>L20");
}

TEST(StateLists, AreaOverflowFailsWithNoRoom) {
    // Each letter of a group has its own list of the next group's seven letters.
    std::string tokens = "(";
    for (int i = 0; i < 15; ++i)
        tokens += "(a|b|c|d|e|f|g)";
    EXPECT_EQ(build(wrapped(tokens + ")")).error, RE_NO_ROOM);
    EXPECT_EQ(build(wrapped("((a|b|c|d|e|f|g)(a|b|c|d|e|f|g))")).error, 0);
}

}  // namespace
}  // namespace sjgrep
