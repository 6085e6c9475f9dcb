// Which bytes of a literal the literal search looks for first: the ones that Shift-JIS text
// holds least often, by a fixed table of byte frequencies.
//
// Shift-JIS text is skewed: every hiragana has the lead byte 0x82, every katakana 0x83, so one
// byte of a kana word turns up very often and a search on it stops at nearly every character;
// the rarest byte of a literal, and the pair of its two rarest bytes, stop a search far less.
// The table is a fixed estimate, the same for every input; a literal's ranking costs one pass
// over its bytes.
#include <algorithm>
#include <cmath>

#include "scan/literal_internal.h"
#include "scan/literal_search.h"

namespace sjgrep {
namespace literal_engine {
namespace {

// How often each byte value turns up in Shift-JIS text, as 255 + 16 * log2(share), measured on
// a mix of Japanese manual pages, word lists and English text: the lead bytes of hiragana
// (0x82), katakana (0x83) and punctuation (0x81), blanks and line ends are the most frequent,
// control bytes, ASCII punctuation and the rare kanji rows the least. Only the order matters:
// the search looks for a literal's byte with the lowest figure first.
constexpr std::uint8_t byte_frequency[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   119, 174, 0,   0,   174, 0,   0,    // 0x00
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x10
    193, 24,  88,  73,  44,  45,  34,  76,  144, 144, 105, 52,  140, 127, 127, 114,  // 0x20
    125, 134, 126, 118, 113, 113, 111, 113, 115, 114, 117, 101, 78,  84,  82,  12,   // 0x30
    106, 142, 146, 132, 108, 125, 107, 108, 90,  129, 81,  89,  122, 101, 129, 129,  // 0x40
    115, 87,  120, 126, 124, 112, 113, 105, 129, 80,  97,  141, 103, 83,  104, 135,  // 0x50
    87,  158, 137, 148, 146, 171, 141, 146, 144, 159, 79,  107, 154, 138, 159, 160,  // 0x60
    145, 87,  158, 160, 167, 143, 132, 124, 118, 121, 98,  85,  94,  100, 70,  0,    // 0x70
    105, 164, 206, 186, 76,  88,  93,  114, 121, 131, 136, 135, 135, 142, 141, 140,  // 0x80
    141, 133, 133, 139, 132, 137, 124, 131, 97,  81,  100, 81,  85,  93,  93,  77,   // 0x90
    108, 63,  137, 54,  122, 41,  96,  69,  85,  119, 130, 119, 94,  111, 106, 104,  // 0xA0
    73,  121, 92,  132, 71,  132, 116, 135, 93,  98,  89,  105, 106, 122, 108, 91,   // 0xB0
    94,  104, 110, 74,  129, 135, 127, 91,  128, 134, 96,  69,  148, 139, 98,  86,   // 0xC0
    73,  84,  71,  82,  110, 48,  107, 78,  80,  77,  87,  80,  118, 112, 100, 97,   // 0xD0
    113, 81,  86,  99,  70,  102, 112, 111, 125, 141, 139, 66,  83,  100, 74,  57,   // 0xE0
    134, 121, 40,  76,  29,  59,  54,  63,  82,  36,  70,  71,  82,  0,   0,   0,    // 0xF0
};

// How often a literal byte is met: under fold_case a letter is met in both cases.
unsigned frequency_of(std::uint8_t b, bool folded) {
    if (!folded || !is_lower(fold(b))) return byte_frequency[b];
    const std::uint8_t lower = fold(b);
    return std::max(byte_frequency[lower], byte_frequency[lower - 0x20]) + 16u;
}

}  // namespace

std::size_t rarest_index(const std::uint8_t* lit, std::size_t lit_len, bool folded) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < lit_len; ++i)
        if (frequency_of(lit[i], folded) < frequency_of(lit[best], folded)) best = i;
    return best;
}

std::size_t second_rarest_index(const std::uint8_t* lit, std::size_t lit_len, std::size_t k,
                                bool folded) {
    std::size_t best = k == 0 ? 1 : 0;
    for (std::size_t i = best + 1; i < lit_len; ++i)
        if (i != k && frequency_of(lit[i], folded) < frequency_of(lit[best], folded)) best = i;
    return best;
}

double byte_share(std::uint8_t b) {
    return std::exp2((static_cast<double>(byte_frequency[b]) - 255.0) / 16.0);
}

}  // namespace literal_engine

std::size_t rarest_byte_index(const char* literal, std::size_t length) {
    return literal_engine::rarest_index(reinterpret_cast<const std::uint8_t*>(literal), length,
                                        false);
}

}  // namespace sjgrep
