// The portable wildcard matcher (used where the C library has no fnmatch) and the portable
// search for a byte from the end. On POSIX each case is checked against fnmatch as well.
#include "common/wildcard.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"

#ifndef _WIN32
#include <fnmatch.h>
#endif

namespace sjgrep {
namespace {

TEST(Wildcard, MatchesAsFnmatchWithoutFlags) {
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
        {"\x95\x5C*", "\x95*", true},  // byte by byte, 0x5C before '*' is an escape
        {"?", "\x95", true},
        {"[\x80-\xff]", "\x95", true},
        {"*.[ch]", "x.h", true},
        {"*.[ch]", "x.o", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(wildcard_matches(r.pattern, r.name), r.matches) << r.pattern << " " << r.name;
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

// CP932 names walked as characters: 表 (0x95 0x5C) is one character, never an escape.
TEST(Wildcard, ByCharactersDoubleByteCharactersAreWhole) {
    const std::string hyou = "\x95\x5C", ji = "\x8E\x9A";
    const struct {
        std::string pattern, name;
        bool matches;
    } rows[] = {
        {hyou + "*", hyou + "a.txt", true},
        {hyou + "*", hyou + "*", true},
        {"?" + ji, hyou + ji, true},
        {"??", hyou, false},
        {"*" + ji, "a" + hyou + ji, true},
        {"*\\\\", hyou, false},  // the 0x5C of 表 is no '\' of the name
        {"[a\x95]*", "\x95x", true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(wildcard_matches(r.pattern.c_str(), r.name.c_str(), true), r.matches)
            << r.pattern << " " << r.name;
    }
    EXPECT_TRUE(wildcard_matches("*\\\\", hyou.c_str(), false));
}

}  // namespace
}  // namespace sjgrep
