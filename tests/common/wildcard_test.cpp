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
        {"\x95\x5C*",
         "\x95\x5C"
         "a",
         true},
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

}  // namespace
}  // namespace sjgrep
