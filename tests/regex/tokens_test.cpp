// The tokenizer (every element rewritten in place, bytes that would read as token codes
// refused), the navigation over token strings (atoms, alternatives, classes without an end)
// and the wrap into the outer group, with its word boundaries and its anchored `.*`.
#include "regex/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/token_text.h"

namespace sjgrep {
namespace {

using test::token_text;
using test::tokenize;

std::uint8_t* bytes(std::string& s) {
    return reinterpret_cast<std::uint8_t*>(s.data());
}

struct token_case {
    std::string text;
    std::string tokens;  // as token_text shows them
    int error;
};

// Each text tokenized whole: the token string it becomes and the error left at the end.
TEST(Tokenize, RewritesEveryElementInPlace) {
    const std::vector<token_case> cases = {
        {"abc", "abc", 0},
        {"(a|b)*c+d?.$", "(a|b)*c+d?.$", 0},
        {"a^b", "a^b", 0},  // a line-start anchor in the middle
        {"\\^", "\\^", 0},  // literal circumflex
        {"*a", "*a", 0},    // operators stand wherever they are written
        {"a**", "a**", 0},
        {"+", "+", 0},
        {"a{2}", "a{2}", 0},  // braces have no meaning
        {"]-", "\\]\\-", 0},  // ] and - outside a class are literal
        {"\\<a\\>\\w", "\\<a\\>\\w", 0},
        {"\\b\\t\\n\\f\\r", "\\x08\\x09\\x0a\\x0c\\x0d", 0},
        {"\\*\\\\\\8\\{", "\\*\\\\8{", 0},  // any other escaped byte stands for itself
        // Octal escapes: one to three digits, modulo 256, and the result is read again.
        {"\\101", "A", 0},
        {"\\1234", "S4", 0},
        {"\\12x", "\\x0ax", 0},
        {"\\777", "\\xff", 0},
        {"\\052", "*", 0},
        {"\\050a\\051", "(a)", 0},
        {"\\134n", "\\x0a", 0},     // an octal backslash starts an escape
        {"\\0abc", "[\\0]abc", 0},  // an octal 0 is the character 0: a class of it alone
        {"ab\\0cd", "ab[\\0]cd", 0},
        {"\\202\\240", "\\x82\\xa0", 0},  // a double-byte character as two octal escapes
        {"\\202\\240\\202\\240", "\\x82\\xa0\\x82\\xa0", 0},
        // Classes.
        {"[abc]", "[abc]", 0},
        {"[^a-z]", "[^a-z]", 0},
        {"[]a]", "[]a\\]", 0},  // an empty class, then a and ]
        {"[^]", "[^]", 0},
        {"[a^]", "[a\\^]", 0},
        {"[\\]]", "[\\]]", 0},    // an escaped ] is a member
        {"[\\135]", "[]\\]", 0},  // an octal ] ends the class
        {"[a\\055z]", "[a-z]", 0},
        {"[\\n\\<*.]", "[\\x0a\\<\\*\\.]", 0},
        {"[\\202\\240]", "[\\x82\\xa0]", 0},
        {"[\x82\x7f]", "[\\x82\\x7f]", 0},  // the byte after a lead byte is not checked here
        {"[\x82]]", "[\\x82\\]]", 0},       // ... it may even be a ]
        // Double-byte characters, also escaped: the pair stays one character, so a trail byte
        // that looks like \ | or [ keeps no role of its own.
        {"\x82\xa0x", "\\x82\\xa0x", 0},
        {"\x83\x5c", "\\x83\\\\", 0},
        {"\\\x83\x5c", "\\x83\\\\", 0},
        {"\\\x83\x7c"
         "a",
         "\\x83\\|a", 0},
        {"[\\\x83\x5b]", "[\\x83\\[]", 0},
        // Errors: the scan goes on and the last error met stands.
        {"a\\", "a\\\\", RE_TRAILING_ESC},
        {"[a\\", "[a\\\\", RE_SYNTAX},  // the class error comes after the escape error
        {"[abc", "[abc", RE_SYNTAX},
        {"[", "[", RE_SYNTAX},
        {"[\x82", "[\\x82", RE_SYNTAX},
        {"[\\101", "[A", RE_SYNTAX},
        {"\x82", "\\x82", RE_BROKEN_CHAR},
        {"\x82\x7f", "\\x82\\x7f", RE_BROKEN_CHAR},
        {"\x82(a)", "\\x82(a)", RE_BROKEN_CHAR},
        {"\\\x82", "\\x82", RE_BROKEN_CHAR},
        {"\\202\\n", "\\x82\\x0a", RE_BROKEN_CHAR},
        {"\\202", "\\x82", RE_BROKEN_CHAR},
    };
    for (const token_case& c : cases) {
        regex_engine engine;
        const std::string tokens = tokenize(engine, c.text);
        EXPECT_EQ(token_text(tokens), c.tokens) << "text " << token_text(c.text);
        EXPECT_EQ(engine.re_error, c.error) << "text " << token_text(c.text);
    }
}

// A 0 byte is a character wherever it stands, as itself, escaped or in octal: outside a class a
// class of that byte alone, in a class a member (of a range too). Nothing of the text behind it
// is lost, and it lengthens the token string by two bytes at most.
TEST(Tokenize, ZeroBytesAreCharacters) {
    const std::string nul(1, '\0');
    const std::vector<token_case> cases = {
        {"a" + nul + "b", "a[\\0]b", 0},
        {nul + nul, "[\\0][\\0]", 0},
        {"\\" + nul + "*", "[\\0]*", 0},
        {"\\00" + nul, "[\\0][\\0]", 0},
        {"\\0007", "[\\0]7", 0},  // three octal digits at most
        {"[" + nul + "a]", "[\\0a]", 0},
        {"[^\\0-\\037]", "[^\\0-\\x1f]", 0},
        {"[\\" + nul + "]", "[\\0]", 0},
        {"[" + nul, "[\\0", RE_SYNTAX},                  // a class without end
        {"[\x82" + nul + "]", "[\\x82\\0]", RE_SYNTAX},  // no second byte of a character
        {"\x82" + nul, "\\x82[\\0]", RE_BROKEN_CHAR},
    };
    for (const token_case& c : cases) {
        regex_engine engine;
        const std::string tokens = tokenize(engine, c.text);
        EXPECT_EQ(token_text(tokens), c.tokens) << "text " << token_text(c.text);
        EXPECT_EQ(engine.re_error, c.error) << "text " << token_text(c.text);
        EXPECT_LE(tokens.size(), token_room(c.text.size()) - 1);
    }
}

// Bytes with the value of a token code never act as tokens: standing in the text, escaped,
// produced by an octal escape, in a class, or after a lead byte in a class.
TEST(Tokenize, RejectsBytesThatWouldReadAsTokenCodes) {
    for (int b = 1; b < 32; ++b) {
        const bool token_code = (b >= 1 && b <= 5) || (b >= 14 && b <= 25);
        const char raw = static_cast<char>(b);
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", b);
        const std::string texts[] = {std::string("a") + raw + "b",
                                     std::string("\\") + raw,
                                     octal,
                                     std::string("[") + raw + "]",
                                     std::string("[") + octal + "]",
                                     std::string("[\x82") + raw + "]"};
        for (const std::string& text : texts) {
            regex_engine engine;
            tokenize(engine, text);
            EXPECT_EQ(engine.re_error, token_code ? RE_SYNTAX : 0)
                << "byte " << b << " in " << token_text(text);
        }
    }
}

TEST(Tokenize, AnOctalBackslashReadAgainEscapesTheNextOne) {
    regex_engine engine;
    EXPECT_EQ(token_text(tokenize(engine, "\\134\\134\\101")), "\\\\134A");
    EXPECT_EQ(engine.re_error, 0);
}

struct skip_case {
    std::string text;  // tokenized first
    std::size_t start;
    long end;  // offset of the result, or -1 for null
    int error;
};

TEST(Navigation, SkipAtomStepsOverOneAtom) {
    const std::vector<skip_case> cases = {
        {"abc", 0, 1, 0},
        {"\x82\xa0x", 0, 2, 0},
        {"[a-c]x", 0, 5, 0},
        {"[\\]]x", 0, 3, 0},
        {"(a(b|c)[)])x", 0, 11, 0},
        {"a)", 1, 2, 0},  // a ) at the start is an atom of one byte
        {"(a", 0, -1, RE_SYNTAX},
        {"((a)", 0, -1, RE_SYNTAX},
        {"(((((((a)))))))", 0, 15, 0},           // seven groups open at once
        {"((((((((a))))))))", 0, -1, RE_LIMIT},  // eight
    };
    for (const skip_case& c : cases) {
        regex_engine engine;
        std::string tokens = tokenize(engine, c.text);
        engine.re_error = 0;
        std::uint8_t* result = skip_atom(engine, bytes(tokens) + c.start);
        const long end = result == nullptr ? -1 : result - bytes(tokens);
        EXPECT_EQ(end, c.end) << token_text(c.text);
        EXPECT_EQ(engine.re_error, c.error) << token_text(c.text);
    }
}

TEST(Navigation, SkipAtomStopsAtTheEndOfAClassWithoutEnd) {
    regex_engine engine;
    std::string tokens =
        "x\x02"
        "ab";  // a class start left by a failed tokenize
    EXPECT_EQ(skip_atom(engine, bytes(tokens) + 1), nullptr);
    EXPECT_EQ(engine.re_error, RE_SYNTAX);
}

TEST(Navigation, SkipAlternativeFindsTheEndOfTheAlternative) {
    const std::vector<skip_case> cases = {
        {"ab|c", 0, 3, 0},       {"ab|c", 3, 4, 0},  // the last alternative ends at the NUL
        {"(a|b)|c", 0, 6, 0},    {"[)|]x|y", 0, 6, 0},
        {"a(b|c)d)e", 0, 7, 0},  // the ) that closes the level
        {"(a|b)c", 1, 3, 0},     {"(a|b)c", 3, 4, 0},
        {"\x82\xa0|x", 0, 3, 0},
    };
    for (const skip_case& c : cases) {
        regex_engine engine;
        std::string tokens = tokenize(engine, c.text);
        std::uint8_t* result = skip_alternative(bytes(tokens) + c.start);
        EXPECT_EQ(result - bytes(tokens), c.end) << token_text(c.text) << " from " << c.start;
    }
    // A class without end, as a failed tokenize leaves it, ends the walk at the NUL.
    std::string open_class = "a\x02|b";
    EXPECT_EQ(skip_alternative(bytes(open_class)), bytes(open_class) + 4);
    // A class is stepped over whole, whatever codes its body holds.
    std::string odd_class =
        "\x02\x11\x15\x0f"
        "x\x15y";
    EXPECT_EQ(skip_alternative(bytes(odd_class)), bytes(odd_class) + 6);
}

struct wrap_case {
    std::string text;  // tokenized first
    bool word_mode;
    std::string wrapped;
    int added;
    int error;
    bool anchored;  // has_line_anchor set
};

TEST(Wrap, EnclosesTheExpressionAndAnchorsLeadingDotStar) {
    const std::vector<wrap_case> cases = {
        {"abc", false, "(abc)", 0, 0, false},
        {"abc", true, "(\\<(abc)\\>)", 4, 0, false},
        {"", false, "()", 0, 0, false},
        {"a|b", false, "(a|b)", 0, 0, false},
        {".*abc|x|.*y", false, "(^.*abc|x|^.*y)", 2, 0, true},
        {".*x", true, "(\\<(^.*x)\\>)", 5, 0, true},
        {"|.*", false, "(|^.*)", 1, 0, true},
        {"(.*a)|a.*|.+", false, "((.*a)|a.*|.+)", 0, 0, false},  // only at top-level starts
        {"[.*]|.*", false, "([\\.\\*]|^.*)", 1, 0, true},
        {"(a", false, "", 0, RE_SYNTAX, false},
        {"((a)", false, "", 0, RE_SYNTAX, false},
        {"a)b", false, "", 0, RE_SYNTAX, false},
        {".|a)b", false, "", 0, RE_SYNTAX, false},
        {".*a)", true, "", 0, RE_SYNTAX, true},
    };
    for (const wrap_case& c : cases) {
        regex_engine engine;
        const std::string tokens = tokenize(engine, c.text);
        ASSERT_EQ(engine.re_error, 0) << c.text;
        std::vector<std::uint8_t> out(wrap_room(tokens.size()), 0xEE);
        const int added = wrap_expression(
            engine, out.data(), reinterpret_cast<const std::uint8_t*>(tokens.c_str()), c.word_mode);
        EXPECT_EQ(added, c.added) << c.text;
        EXPECT_EQ(engine.re_error, c.error) << c.text;
        EXPECT_EQ(engine.has_line_anchor, c.anchored) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(token_text(out.data()), c.wrapped) << c.text;
            EXPECT_EQ(std::strlen(reinterpret_cast<char*>(out.data())),
                      tokens.size() + 2 + static_cast<std::size_t>(added))
                << c.text;
        }
    }
}

TEST(Wrap, RoomCoversAStringOfDotStarAlternatives) {
    // The most bytes a wrap can add: every alternative anchored, under word_mode.
    regex_engine engine;
    std::string tokens = tokenize(engine, ".*|.*|.*|.*");
    std::vector<std::uint8_t> out(wrap_room(tokens.size()));
    const int added = wrap_expression(engine, out.data(),
                                      reinterpret_cast<const std::uint8_t*>(tokens.c_str()), true);
    EXPECT_EQ(added, 8);
    EXPECT_EQ(tokens.size() + 2 + added + 1, out.size());
}

// The outer group counts as a level of its own, and word_mode adds another: an expression
// may nest six groups of its own, five under word_mode.
TEST(Wrap, NestingLimitCountsTheOuterGroups) {
    for (bool word_mode : {false, true}) {
        for (int depth = 4; depth <= 7; ++depth) {
            const std::string text = std::string(depth, '(') + "a|b" + std::string(depth, ')');
            regex_engine engine;
            const std::string tokens = tokenize(engine, text);
            std::vector<std::uint8_t> out(wrap_room(tokens.size()));
            wrap_expression(engine, out.data(),
                            reinterpret_cast<const std::uint8_t*>(tokens.c_str()), word_mode);
            ASSERT_EQ(engine.re_error, 0);
            const bool fits = depth <= (word_mode ? 5 : 6);
            EXPECT_EQ(skip_atom(engine, out.data()) != nullptr, fits)
                << depth << " groups, word_mode " << word_mode;
            EXPECT_EQ(engine.re_error, fits ? 0 : RE_LIMIT);
        }
    }
}

}  // namespace
}  // namespace sjgrep
