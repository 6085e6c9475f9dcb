// The conversions between CP932 and UTF-8: round trips of the characters Japanese text uses,
// what is refused on the way in, what stands for broken Shift-JIS on the way out, and the
// locale test.
#include "common/encoding.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace sjgrep {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(Encoding, JapaneseTextRoundTrips) {
    const struct {
        std::string utf8, cp932;
    } cases[] = {
        {"abc\r\n", "abc\r\n"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", "\x93\x8C\x8B\x9E"},  // 東京
        {"\xEF\xBD\xB1", "\xB1"},                          // half-width ｱ
        {"\xE3\x80\x80", "\x81\x40"},                      // ideographic space
        {"\xE2\x91\xA0", "\x87\x40"},                      // ① (a character of the 0x87 row)
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string cp932, utf8;
        EXPECT_TRUE(append_utf8_as_cp932(c.utf8, cp932)) << c.utf8;
        EXPECT_EQ(cp932, c.cp932);
        append_cp932_as_utf8(c.cp932, utf8);
        EXPECT_EQ(utf8, c.utf8);
    }
}

// Characters that other systems write where CP932 has one of its own take that one's code, the
// same on every build: iconv's table on POSIX, the program's own beside the system's on Windows.
TEST(Encoding, CharactersCp932HoldsUnderAnotherCodeTakeIt) {
    const struct {
        std::string utf8, cp932;
    } cases[] = {
        {"\xC2\xA2", "\x81\x91"},      // ¢ as ￠
        {"\xC2\xA3", "\x81\x92"},      // £ as ￡
        {"\xC2\xA5", "\\"},            // ¥ as 0x5C
        {"\xC2\xAC", "\x81\xCA"},      // ¬ as ￢
        {"\xE2\x80\x94", "\x81\x5C"},  // — as ―
        {"\xE2\x80\x96", "\x81\x61"},  // ‖ as ∥
        {"\xE2\x80\xBE", "~"},         // ‾ as 0x7E
        {"\xE2\x88\x92", "\x81\x7C"},  // − as －
        {"\xE3\x80\x9C", "\x81\x60"},  // 〜 as ～
        {"a\xE3\x80\x9C\xE6\x9D\xB1", "a\x81\x60\x93\x8C"},
    };
    for (const auto& c : cases) {
        std::string cp932;
        EXPECT_TRUE(append_utf8_as_cp932(c.utf8, cp932)) << c.utf8;
        EXPECT_EQ(cp932, c.cp932) << c.utf8;
    }
}

TEST(Encoding, RefusesBadUtf8AndCharactersOutsideCp932) {
    for (const std::string bad : {"\xE6\x9D", "\xFF", "a\xC3", "\xF0\x9F\x98\x80" /* emoji */,
                                  "\xC3\xA9" /* é */, "\xE2\x99\xA1" /* ♡ */}) {
        std::string out;
        EXPECT_FALSE(append_utf8_as_cp932(bad, out)) << bad;
    }
}

TEST(Encoding, BrokenShiftJisBecomesReplacementCharacters) {
    const struct {
        std::string cp932, utf8;
    } cases[] = {
        {"a\x82", "a" + fffd},                    // a lead byte cut by the end
        {"\x82 b", fffd + " b"},                  // a lead byte before a byte no character has
        {"\xFF\x93\x8C", fffd + "\xE6\x9D\xB1"},  // a byte that starts nothing, then 東
        {"x\xA0y", "x" + fffd + "y"},
    };
    for (const auto& c : cases) {
        std::string utf8;
        append_cp932_as_utf8(c.cp932, utf8);
        EXPECT_EQ(utf8, c.utf8);
    }
}

TEST(Encoding, LocaleFromTheEnvironment) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no locale variables: the console's output code page says it";
#else
    const struct {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", true}, {nullptr, nullptr, "en_US.utf8", true},
        {nullptr, "ja_JP.UTF-8@x", "C", true},   {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", false},
        {nullptr, nullptr, "ja_JP.SJIS", false}, {nullptr, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        const char* values[] = {c.lc_all, c.lc_ctype, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i] == nullptr) {
                ::unsetenv(names[i]);
            } else {
                ::setenv(names[i], values[i], 1);
            }
        }
        EXPECT_EQ(locale_is_utf8(), c.utf8) << (c.lang ? c.lang : "(none)");
    }
#endif
}

}  // namespace
}  // namespace sjgrep
