// Byte classes of Shift-JIS (code page 932).
//
// Every walk over text or an expression asks this table what a byte is: a lead byte and the
// byte after it form one double-byte character; the trail-byte bit says which bytes may follow
// a lead byte. Half-width katakana and half-width punctuation are single bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sjgrep {

enum : std::uint8_t {
    SJIS_HALF_KANA = 1,   // 0xA6..0xDF
    SJIS_HALF_PUNCT = 2,  // 0xA1..0xA5
    SJIS_LEAD = 4,        // 0x81..0x9F, 0xE0..0xFC
    SJIS_TRAIL = 8,       // 0x40..0x7E, 0x80..0xFC
};

namespace detail {
constexpr std::array<std::uint8_t, 256> make_sjis_class() {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        std::uint8_t c = 0;
        if (b >= 0xA6 && b <= 0xDF) c |= SJIS_HALF_KANA;
        if (b >= 0xA1 && b <= 0xA5) c |= SJIS_HALF_PUNCT;
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) c |= SJIS_LEAD;
        if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) c |= SJIS_TRAIL;
        t[b] = c;
    }
    return t;
}
}  // namespace detail

inline constexpr std::array<std::uint8_t, 256> sjis_class = detail::make_sjis_class();

constexpr bool is_lead_byte(std::uint8_t b) {
    return (sjis_class[b] & SJIS_LEAD) != 0;
}
constexpr bool is_trail_byte(std::uint8_t b) {
    return (sjis_class[b] & SJIS_TRAIL) != 0;
}

// Whether every lead byte of `text` has a trail byte after it.
constexpr bool is_valid_cp932(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!is_lead_byte(static_cast<std::uint8_t>(text[at]))) continue;
        if (at + 1 == text.size() || !is_trail_byte(static_cast<std::uint8_t>(text[at + 1])))
            return false;
        ++at;
    }
    return true;
}

// The lowest trail byte: every byte below it is a single-byte character after a lead byte too.
constexpr std::uint8_t min_trail_byte = 0x40;
static_assert(is_trail_byte(min_trail_byte) && !is_trail_byte(min_trail_byte - 1));

// The control bytes that end a line's text: a CR before the LF belongs to the line.
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;

}  // namespace sjgrep
