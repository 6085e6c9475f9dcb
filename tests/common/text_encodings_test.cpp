// The encodings a tree mixes: which one an input's first bytes show, and the conversions of
// their text, each character of the source one character of CP932.
#include "common/text_encodings.h"

#include <gtest/gtest.h>

#include <string>

#include "common/encoding.h"
#include "common/sjis.h"

namespace sjgrep {
namespace {

const std::string placeholder = {static_cast<char>(placeholder_lead),
                                 static_cast<char>(placeholder_trail)};

// Converts a whole string. The converter gets no output size, so the buffer must hold the worst
// case: a broken byte grows from one byte to a placeholder of two, hence twice the source length.
// The returned end pointer then gives the real length.
std::string to_cp932(text_encoding encoding, const std::string& text) {
    std::string out(2 * text.size(), '\0');
    const auto* from = reinterpret_cast<const std::uint8_t*>(text.data());
    auto* to = reinterpret_cast<std::uint8_t*>(out.data());
    out.resize(
        static_cast<std::size_t>(convert_to_cp932(encoding, from, from + text.size(), to) - to));
    return out;
}

// Goes by way of CP932, so the text may hold only characters CP932 has; others fail the
// expectation here.
std::string utf8_to_utf16le(const std::string& utf8) {
    std::string cp932;
    EXPECT_TRUE(append_utf8_as_cp932(utf8, cp932));
    std::string out;
    append_cp932_as(text_encoding::utf16le, cp932, out);
    return out;
}

TEST(TextEncodings, TheFirstBytesShowTheForm) {
    struct form_case {
        const char* what;
        std::string bytes;
        // True if the bytes are the entire input, false if they are a first block that more
        // follows. A character cut at the end counts against an encoding only in the first case.
        bool whole;
        text_encoding encoding;
        // Length in bytes of the byte order mark found at the start, 0 without one.
        std::size_t mark;
    };
    // 東京 in each encoding; ｸﾓﾘ in Shift-JIS; é in UTF-8.
    const std::string tokyo_utf8 = "\xE6\x9D\xB1\xE4\xBA\xAC", tokyo_sjis = "\x93\x8C\x8B\x9E";
    const std::string tokyo_euc = "\xC5\xEC\xB5\xFE";
    // The guess weighs good characters against bad bytes: eight good UTF-8 characters outweigh one
    // stray 0xFF, but two do not outweigh a cut character at the end of a whole input. In the
    // EUC-JP rows, B8 D3 D8 B1 splits into two pairs and passes as EUC-JP, while B8 D3 D8 followed
    // by a space leaves D8 without a partner, which points to Shift-JIS.
    const form_case cases[] = {
        {"a UTF-8 mark",
         "\xEF\xBB\xBF"
         "abc",
         true, text_encoding::utf8, 3},
        {"a mark alone", "\xEF\xBB\xBF", true, text_encoding::utf8, 3},
        {"a UTF-16LE mark",
         "\xFF\xFE"
         "a\0",
         true, text_encoding::utf16le, 2},
        {"a UTF-16BE mark", "\xFE\xFF\0a", true, text_encoding::utf16be, 2},
        {"empty", "", true, text_encoding::sjis, 0},
        {"ASCII only", "plain text\n", true, text_encoding::sjis, 0},
        {"UTF-8 Japanese", "x " + tokyo_utf8 + "\n", true, text_encoding::utf8, 0},
        {"UTF-8 cut by the end of the first block", tokyo_utf8 + "\xE6\x9D", false,
         text_encoding::utf8, 0},
        {"UTF-8 cut by the end of the input", tokyo_utf8 + "\xE6\x9D", true, text_encoding::sjis,
         0},
        {"UTF-8 with a broken byte", tokyo_utf8 + tokyo_utf8 + tokyo_utf8 + tokyo_utf8 + "\xFF",
         true, text_encoding::utf8, 0},
        {"Shift-JIS Japanese", tokyo_sjis + "\x82\xCC" + tokyo_sjis + "\n", true,
         text_encoding::sjis, 0},
        {"half-width katakana of Shift-JIS that is valid UTF-8", "\xC3\xBD\xC4\xBD\n", true,
         text_encoding::utf8, 0},
        {"Latin letters of UTF-8", "caf\xC3\xA9\n", true, text_encoding::utf8, 0},
        {"EUC-JP Japanese", tokyo_euc + "\xA4\xCE" + tokyo_euc + "\n", true, text_encoding::eucjp,
         0},
        {"EUC-JP half-width katakana", "\x8E\xB8\x8E\xD3\xB5\xFE\n", true, text_encoding::eucjp, 0},
        {"Shift-JIS half-width katakana in pairs, which EUC-JP reads too", "\xB8\xD3\xD8\xB1\n",
         true, text_encoding::eucjp, 0},
        {"Shift-JIS half-width katakana in a run of three", "\xB8\xD3\xD8 \xC9\xC1\n", true,
         text_encoding::sjis, 0},
        {"EUC-JP cut by the end of the first block", "\xC5\xEC\xB5", false, text_encoding::eucjp,
         0},
        {"a NUL byte: a binary file", tokyo_utf8 + std::string(1, '\0'), true, text_encoding::sjis,
         0},
    };
    for (const form_case& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        const text_form form =
            classify_text(encoding_choice::detect, bytes, c.bytes.size(), c.whole);
        EXPECT_EQ(form.encoding, c.encoding) << c.what;
        EXPECT_EQ(form.mark_length, c.mark) << c.what;
    }
    // A choice of one encoding is kept; utf16 takes the order a mark gives, else LE.
    const auto* be = reinterpret_cast<const std::uint8_t*>("\xFE\xFF\0a");
    EXPECT_EQ(classify_text(encoding_choice::utf16, be, 4, true).encoding, text_encoding::utf16be);
    // Without its mark the input is 00 61, which is an a in big-endian order, yet the result is
    // little-endian: the order is not guessed from the text.
    EXPECT_EQ(classify_text(encoding_choice::utf16, be + 2, 2, true).encoding,
              text_encoding::utf16le);
    const auto* marked = reinterpret_cast<const std::uint8_t*>("\xEF\xBB\xBFx");
    // An explicit choice of UTF-8 still reports the mark, so that its three bytes are not taken
    // for text.
    EXPECT_EQ(classify_text(encoding_choice::utf8, marked, 4, true).mark_length, 3u);
    EXPECT_EQ(classify_text(encoding_choice::eucjp, marked, 4, true).encoding,
              text_encoding::eucjp);
}

// Every character CP932 holds converts back from UTF-8 and UTF-16 to a code of the same
// character, one character each; from EUC-JP every code of JIS X 0208 goes there and back.
TEST(TextEncodings, EveryCp932CharacterComesBack) {
    // Walks the whole double-byte range and lets the class tests skip the gaps, such as 0xA0 to
    // 0xDF among the lead bytes and 0x7F among the trail bytes.
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!is_lead_byte(static_cast<std::uint8_t>(lead))) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (!is_trail_byte(static_cast<std::uint8_t>(trail))) continue;
            const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string utf8;
            append_cp932_as_utf8(code, utf8);
            if (utf8.starts_with("\xEF\xBF\xBD")) continue;  // no character there
            // CP932 holds some characters under two codes, so the code that comes back may differ
            // from the one that went in. The check therefore compares the characters, by
            // converting to UTF-8 once more, and not the codes.
            const std::string back = to_cp932(text_encoding::utf8, utf8);
            std::string again;
            append_cp932_as_utf8(back, again);
            ASSERT_EQ(again, utf8) << std::hex << lead << trail;
            // UTF-16 must choose the same code as UTF-8 where a character has two, so that one
            // pattern finds it in either encoding.
            ASSERT_EQ(to_cp932(text_encoding::utf16le, utf8_to_utf16le(utf8)), back);
        }
    }
    // All 94 rows of 94 cells are tried, unassigned ones included; these too must give two bytes,
    // namely the placeholder.
    for (unsigned row = 0xA1; row <= 0xFE; ++row) {
        for (unsigned cell = 0xA1; cell <= 0xFE; ++cell) {
            const std::string euc = {static_cast<char>(row), static_cast<char>(cell)};
            const std::string cp932 = to_cp932(text_encoding::eucjp, euc);
            ASSERT_EQ(cp932.size(), 2u);
            // A placeholder does not tell which code it came from, so such a cell has no way back
            // to check.
            if (cp932 == placeholder) continue;
            std::string back;
            append_cp932_as(text_encoding::eucjp, cp932, back);
            ASSERT_EQ(back, euc) << std::hex << row << cell;
        }
    }
}

// What CP932 lacks, and each byte that starts no character, is one placeholder, so that
// places in characters agree between the source and its conversion.
TEST(TextEncodings, WhatCp932LacksIsOnePlaceholderEach) {
    struct lack_case {
        const char* what;
        text_encoding encoding;
        std::string source;
        std::string cp932;
    };
    // A well-formed character counts once whatever its length, and broken bytes count singly. F0
    // 9F 98 80 is one placeholder, but FF E6 9D is three, since E6 9D lacks its last byte. In
    // UTF-16BE, D8 3D 00 61 30 gives a placeholder for the lone surrogate, an a, and a placeholder
    // for the odd byte.
    const lack_case cases[] = {
        {"a letter CP932 lacks", text_encoding::utf8, "caf\xC3\xA9!", "caf" + placeholder + "!"},
        {"a character beyond the BMP", text_encoding::utf8,
         "a\xF0\x9F\x98\x80"
         "b",
         "a" + placeholder + "b"},
        {"two broken bytes", text_encoding::utf8,
         "a\xFF\xE6\x9D"
         "b",
         "a" + placeholder + placeholder + placeholder + "b"},
        {"a surrogate pair", text_encoding::utf16le, std::string("a\0\x3D\xD8\x00\xDE", 6),
         "a" + placeholder},
        {"a lone surrogate and an odd byte", text_encoding::utf16be,
         std::string("\xD8\x3D\0a\x30", 5), placeholder + "a" + placeholder},
        {"JIS X 0212 of EUC-JP", text_encoding::eucjp, "\x8F\xAB\xB1x", placeholder + "x"},
        {"EUC-JP half-width katakana", text_encoding::eucjp, "\x8E\xB8x\x8E",
         "\xB8x" + placeholder},
        {"the other forms of CP932's characters", text_encoding::utf8,
         "\xC2\xA5\xE3\x80\x9C\xE2\x88\x92", "\\\x81\x60\x81\x7C"},
    };
    for (const lack_case& c : cases) {
        const std::string converted = to_cp932(c.encoding, c.source);
        EXPECT_EQ(converted, c.cp932) << c.what;
        const auto* source = reinterpret_cast<const std::uint8_t*>(c.source.data());
        const auto* cp932 = reinterpret_cast<const std::uint8_t*>(converted.data());
        const std::size_t characters = converted_characters(cp932, cp932 + converted.size());
        // Stepping over as many source characters as the conversion holds must end exactly at the
        // end of the source. For the emoji between a and b, three characters cover 1 + 4 + 1
        // bytes. If the two counts differed, a place found in the converted text would point to
        // the wrong source bytes.
        EXPECT_EQ(source_characters(c.encoding, source, source + c.source.size(), characters),
                  source + c.source.size())
            << c.what;
        EXPECT_EQ(holds_placeholder(cp932, cp932 + converted.size()),
                  converted.find(placeholder) != std::string::npos)
            << c.what;
    }
}

// Output to UTF-8 marks what cannot be converted with U+FFFD instead of the CP932 placeholder. The
// functions append, so the string is cleared between checks.
TEST(TextEncodings, OutputInUtf8AndInTheInputsEncoding) {
    std::string out;
    append_as_utf8(text_encoding::utf8, "a\xFF\xE6\x9D\xB1", out);
    EXPECT_EQ(out, "a\xEF\xBF\xBD\xE6\x9D\xB1");
    out.clear();
    // The three bytes 8F AB B1 become a single U+FFFD, and the pair 8E B8 becomes a half-width
    // katakana, which takes three bytes in UTF-8.
    append_as_utf8(text_encoding::eucjp, "\xC5\xEC\x8F\xAB\xB1\x8E\xB8", out);
    EXPECT_EQ(out, "\xE6\x9D\xB1\xEF\xBF\xBD\xEF\xBD\xB8");
    out.clear();
    // The surrogate pair D8 3D DE 00 comes out as its real four-byte character, though CP932 lacks
    // it: the source text must not pass through CP932 on its way to UTF-8. The single D8 at the
    // end is half a unit and becomes U+FFFD. The length is given because the text holds a zero
    // byte.
    append_as_utf8(text_encoding::utf16be, std::string("\x67\x71\xD8\x3D\xDE\x00\xD8", 7), out);
    EXPECT_EQ(out, "\xE6\x9D\xB1\xF0\x9F\x98\x80\xEF\xBF\xBD");
    // 大阪 for a replacement.
    const std::string osaka_sjis = "\x91\xE5\x8D\xE3";
    out.clear();
    // The half-width katakana B8 is one byte in CP932 but needs the prefix 8E in EUC-JP, so the
    // output grows from five bytes to six.
    append_cp932_as(text_encoding::eucjp, osaka_sjis + "\xB8", out);
    EXPECT_EQ(out, "\xC2\xE7\xBA\xE5\x8E\xB8");
    out.clear();
    append_cp932_as(text_encoding::utf16le, osaka_sjis, out);
    // The characters are U+5927 and U+962A, each written low byte first and with no mark before
    // them.
    EXPECT_EQ(out, std::string("\x27\x59\x2A\x96", 4));
}

}  // namespace
}  // namespace sjgrep
