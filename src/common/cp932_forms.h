// Characters that text from other systems (the web, iconv's tables) writes where CP932 has a
// character of its own, with the code CP932 has for them: the forms iconv's CP932 converts them
// to, so that what is typed, pasted or read from a file in another encoding means the same on
// every build.
#pragma once

#include <cstdint>

namespace sjgrep {

struct cp932_other_form {
    char32_t code_point;
    std::uint16_t code;  // one byte, or lead byte and trail byte
};
inline constexpr cp932_other_form cp932_other_forms[] = {
    {0x00A2, 0x8191},  // ¢ as ￠
    {0x00A3, 0x8192},  // £ as ￡
    {0x00A5, 0x005C},  // ¥ as the byte of '\'
    {0x00AC, 0x81CA},  // ¬ as ￢
    {0x2014, 0x815C},  // — (em dash) as ― (horizontal bar)
    {0x2016, 0x8161},  // ‖ as ∥
    {0x203E, 0x007E},  // ‾ as the byte of '~'
    {0x2212, 0x817C},  // − (minus sign) as －
    {0x301C, 0x8160},  // 〜 (wave dash) as ～
};

}  // namespace sjgrep
