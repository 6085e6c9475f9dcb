// Shift-JIS bytes from Unicode text, so that the equivalence tests can be written with the
// characters themselves. Knows ASCII, hiragana, katakana, half-width katakana, the full-width
// digits and letters, the punctuation that the equivalence tables use and a few kanji.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sjgrep::test {

inline unsigned sjis_code(char32_t cp) {
    struct pair {
        char32_t cp;
        unsigned code;
    };
    static constexpr pair others[] = {
        {U'　', 0x8140}, {U'、', 0x8141}, {U'。', 0x8142}, {U'，', 0x8143}, {U'．', 0x8144},
        {U'・', 0x8145}, {U'！', 0x8149}, {U'゛', 0x814A}, {U'ー', 0x815B}, {U'～', 0x8160},
        {U'’', 0x8166},  {U'”', 0x8168},  {U'（', 0x8169}, {U'）', 0x816A}, {U'「', 0x8175},
        {U'」', 0x8176}, {U'『', 0x8177}, {U'』', 0x8178}, {U'－', 0x817C}, {U'＄', 0x8190},
        {U'％', 0x8193}, {U'＃', 0x8194}, {U'＆', 0x8195}, {U'＠', 0x8197}, {U'漢', 0x8ABF},
        {U'字', 0x8E9A}, {U'表', 0x955C},
    };
    if (cp < 0x80) return cp;
    if (cp >= 0xFF61 && cp <= 0xFF9F) return 0xA1 + (cp - 0xFF61);    // half-width katakana
    if (cp >= 0x3041 && cp <= 0x3093) return 0x829F + (cp - 0x3041);  // hiragana
    if (cp >= 0x30A1 && cp <= 0x30F6) {  // katakana; Shift-JIS leaves out 0x837F
        unsigned offset = cp - 0x30A1;
        return 0x8340 + offset + (offset >= 0x3F ? 1 : 0);
    }
    if (cp >= 0xFF10 && cp <= 0xFF19) return 0x824F + (cp - 0xFF10);  // ０ to ９
    if (cp >= 0xFF21 && cp <= 0xFF3A) return 0x8260 + (cp - 0xFF21);  // Ａ to Ｚ
    if (cp >= 0xFF41 && cp <= 0xFF5A) return 0x8281 + (cp - 0xFF41);  // ａ to ｚ
    for (const pair& p : others)
        if (p.cp == cp) return p.code;
    throw std::invalid_argument("no Shift-JIS code known for this character");
}

inline std::string sjis(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        unsigned code = sjis_code(cp);
        if (code > 0xFF) out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
    return out;
}

}  // namespace sjgrep::test
