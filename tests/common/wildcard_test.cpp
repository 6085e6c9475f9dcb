// The wildcard matcher of the name filters and the portable search for a byte from the end. On
// POSIX each ASCII case is checked against fnmatch as well.
#include "common/wildcard.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"

#ifndef _WIN32
#include <fnmatch.h>
#endif

namespace sjgrep {
namespace {

TEST(Wildcard, MatchesAsciiAsFnmatchWithoutFlags) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } rows[] = {
        {"*.txt", "a.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*", "", true},
        {"*", ".hidden", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b", "ab_a", false},
        {"[abc]x", "bx", true},
        {"[!abc]x", "bx", false},
        {"[^abc]x", "dx", true},
        {"[a-c]", "b", true},
        {"[a-c]", "d", false},
        {"[]]", "]", true},
        {"[!]]", "a", true},
        {"[[:digit:]]*", "7up", true},
        {"[[:upper:]]", "a", false},
        {"[", "[", true},
        {"[ab", "[ab", true},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"a\\", "a\\", false},
        {"d/*", "d/x", true},
        {"*/x", "a/b/x", true},
        {"*.[ch]", "x.h", true},
        {"*.[ch]", "x.o", false},
    };
    for (const auto& r : rows) {
        for (const name_text text : {name_text::cp932, name_text::utf8}) {
            EXPECT_EQ(wildcard_matches(r.pattern, r.name, {text, false}), r.matches)
                << r.pattern << " " << r.name;
        }
#ifndef _WIN32
        EXPECT_EQ(::fnmatch(r.pattern, r.name, 0) == 0, r.matches) << r.pattern << " " << r.name;
#endif
    }
}

TEST(Bytes, FindsTheLastByte) {
    const std::string text = "a\nbc\nd";
    for (const auto find :
         {&find_last_byte_portable,
          static_cast<const void* (*)(const void*, int, std::size_t)>(&find_last_byte)}) {
        EXPECT_EQ(find(text.data(), '\n', text.size()), text.data() + 4);
        EXPECT_EQ(find(text.data(), '\n', 4), text.data() + 1);
        EXPECT_EQ(find(text.data(), '\n', 1), nullptr);
        EXPECT_EQ(find(text.data(), 'a', 0), nullptr);
        EXPECT_EQ(find(text.data(), 'a', text.size()), text.data());
    }
}

// Double-byte characters are whole, in sets too: 表 (0x95 0x5C) and ソ (0x83 0x5C) never hold
// a '\'. UTF-8 names are walked by their sequences.
TEST(Wildcard, CharactersAreWhole) {
    const std::string hyou = "\x95\x5C", ji = "\x8E\x9A", so = "\x83\x5C", a = "\x82\xA0";
    const std::string hyou8 = "\xE8\xA1\xA8", ji8 = "\xE7\xA4\xBA", a8 = "\xE3\x81\x82";
    const struct {
        std::string pattern, name;
        name_text text;
        bool matches;
    } rows[] = {
        {hyou + ji + "*", hyou + ji + ".txt", name_text::cp932, true},
        {hyou + "*", hyou + "*", name_text::cp932, true},
        {"?" + ji, hyou + ji, name_text::cp932, true},
        {"??", hyou, name_text::cp932, false},
        {"*" + ji, "a" + hyou + ji, name_text::cp932, true},
        {"*\\", hyou, name_text::cp932, false},       // the 0x5C of 表 is no '\' of the name
        {"\\" + hyou, hyou, name_text::cp932, true},  // '\' makes the whole character plain
        {so + "-*", so + "-x", name_text::cp932, true},
        {"[" + hyou + so + "]x", so + "x", name_text::cp932, true},
        {"[" + hyou + "]x", "\x95x", name_text::cp932, false},
        {"[!" + hyou + "]", so, name_text::cp932, true},
        {"[" + a + "-" + so + "]", hyou, name_text::cp932, false},
        {"[\x82\x9F-\x83\x96]", so, name_text::cp932, true},  // ぁ-ヶ holds ソ
        {"x?", "x\x95", name_text::cp932, true},              // a lead byte at the end is a byte
        {"?" + ji8, hyou8 + ji8, name_text::utf8, true},
        {"*" + hyou8, a8 + hyou8, name_text::utf8, true},
        {"[" + a8 + "-" + hyou8 + "]", ji8, name_text::utf8, true},
        {"??", hyou8, name_text::utf8, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(wildcard_matches(r.pattern.c_str(), r.name.c_str(), {r.text, false}), r.matches)
            << r.pattern << " " << r.name;
    }
}

TEST(Wildcard, CaseIsFoldedWhenAsked) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } rows[] = {
        {"*.TXT", "a.txt", true},
        {"[A-C]x", "bX", true},
        {"[[:upper:]]", "a", true},
        {"\x82\x60*",
         "\x82\x81"
         "b",
         true},                           // Ａ and ａ
        {"\x83\x9F", "\x83\xBF", true},   // Α and α
        {"\x84\x50", "\x84\x81", true},   // Я and я, past the gap at 0x847F
        {"\x84\x4E", "\x84\x7E", true},   // Н and н, before it
        {"\x82\xA0", "\x83\x41", false},  // あ is not ア
    };
    for (const auto& r : rows) {
        EXPECT_EQ(wildcard_matches(r.pattern, r.name, {name_text::cp932, true}), r.matches)
            << r.pattern << " " << r.name;
        EXPECT_FALSE(wildcard_matches(r.pattern, r.name, {name_text::cp932, false}))
            << r.pattern << " " << r.name;
    }
}

TEST(Wildcard, RulesFollowTheTextOfPatternAndName) {
    EXPECT_EQ(rules_for("*.txt", "\xE8\xA1\xA8.txt", false).text, name_text::utf8);
    EXPECT_EQ(rules_for("*.txt", "\x95\x5C.txt", false).text, name_text::cp932);
    EXPECT_EQ(rules_for("\x95\x5C*", "a", true).text, name_text::cp932);
    EXPECT_TRUE(rules_for("a", "a", true).fold_case);
}

}  // namespace
}  // namespace sjgrep
