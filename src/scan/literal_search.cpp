// The literal prefilter: the earliest occurrence of a literal whose first byte lies inside a
// range of text.
//
// The answers are those of four sentinel searches that plant bytes behind the range:
// - plain scan: the literal's first byte and a 0 byte are planted, so an occurrence that runs
//   past the range is found only when it ends on the planted first byte;
// - skip search (block-wide ranges, literals of 5 to 70 bytes): the whole literal is planted
//   and a table of skip distances (skip_table, kept for last_literal) moves a window along;
// - folded skip search (fold_case, literals of two bytes or more): as the skip search, with the
//   ASCII letters compared without regard to case;
// - one-byte folded scan (fold_case, one-byte literals).
// An occurrence that starts inside the range and runs into the planted bytes counts, so a
// search may name a position whose occurrence the text behind the range does not complete:
// every answer is a candidate for the matcher only.
//
// The plain scan and the one-byte folded scan give their answers without writing behind the
// range: an occurrence wholly inside it is found with memchr on the literal's rarest byte, and
// the one place where an occurrence can end on the planted bytes is tested on its own. The
// skip searches plant their copy behind the range and restore the bytes before returning;
// nothing is read or written further than the literal's length plus one byte behind it.
#include "scan/literal_search.h"

#include <array>
#include <cstring>

namespace sjgrep {
namespace {

constexpr std::size_t min_skip_literal = 5;
constexpr std::size_t max_skip_literal = 70;

bool is_upper(std::uint8_t b) {
    return b >= 'A' && b <= 'Z';
}
bool is_lower(std::uint8_t b) {
    return b >= 'a' && b <= 'z';
}
std::uint8_t fold(std::uint8_t b) {
    return is_upper(b) ? static_cast<std::uint8_t>(b + 0x20) : b;
}

const std::uint8_t* bytes_of(const char* literal) {
    return reinterpret_cast<const std::uint8_t*>(literal);
}

// How often a byte value turns up in Shift-JIS Japanese text, roughly: the lead bytes of
// punctuation, hiragana and katakana and the common kanji rows, line ends, blanks and lower-case
// letters are frequent; control bytes, upper-case letters and ASCII punctuation are rare. Only
// the order matters: memchr runs on the literal's byte with the lowest figure.
constexpr std::array<std::uint8_t, 256> make_byte_frequency() {
    std::array<std::uint8_t, 256> f{};
    for (int b = 0; b < 256; ++b) {
        std::uint8_t v = 0;
        if (b >= 0x40 && b <= 0xFC && b != 0x7F) v = 40;  // trail bytes, spread thin
        if (b >= 0x88 && b <= 0x9F) v = 120;              // kanji lead bytes
        if (b >= 0xE0 && b <= 0xEA) v = 80;               // rarer kanji lead bytes
        if (b >= 0xA1 && b <= 0xDF) v = 50;               // half-width katakana
        if (b >= 'a' && b <= 'z') v = 90;
        if (b >= 'A' && b <= 'Z') v = 30;
        if (b >= '0' && b <= '9') v = 50;
        if (b == 0x81 || b == 0x82 || b == 0x83) v = 250;  // punctuation, kana
        if (b == '\n' || b == '\r' || b == ' ') v = 200;
        if (b == 'e' || b == 't' || b == 'a' || b == 'o' || b == 'i' || b == 'n') v = 140;
        f[b] = v;
    }
    return f;
}
constexpr std::array<std::uint8_t, 256> byte_frequency = make_byte_frequency();

std::size_t rarest_index(const std::uint8_t* lit, std::size_t lit_len) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < lit_len; ++i)
        if (byte_frequency[lit[i]] < byte_frequency[lit[best]]) best = i;
    return best;
}

// The earliest occurrence lying wholly inside [text, text + len).
const std::uint8_t* find_inside(const std::uint8_t* text, std::size_t len, const std::uint8_t* lit,
                                std::size_t lit_len) {
    if (lit_len > len) return nullptr;
    if (lit_len == 1) return static_cast<const std::uint8_t*>(std::memchr(text, lit[0], len));
    const std::size_t k = rarest_index(lit, lit_len);
    const std::uint8_t* q = text + k;
    const std::uint8_t* const last = text + (len - lit_len) + k;  // last place for byte k
    while (q <= last) {
        q = static_cast<const std::uint8_t*>(std::memchr(q, lit[k], last - q + 1));
        if (q == nullptr) return nullptr;
        const std::uint8_t* p = q - k;
        if (std::memcmp(p, lit, lit_len) == 0) return p;
        ++q;
    }
    return nullptr;
}

// Plain scan. Behind the range stand the literal's first byte and then a 0 byte, which no
// literal byte equals; an occurrence that runs past the range therefore ends on the planted
// first byte, starting length - 1 bytes before the range's end.
const std::uint8_t* plain_scan(const std::uint8_t* text, std::size_t len, const std::uint8_t* lit,
                               std::size_t lit_len) {
    if (const std::uint8_t* p = find_inside(text, len, lit, lit_len)) return p;
    if (lit_len < 2 || len < lit_len - 1 || lit[lit_len - 1] != lit[0]) return nullptr;
    const std::uint8_t* p = text + len - (lit_len - 1);
    return std::memcmp(p, lit, lit_len - 1) == 0 ? p : nullptr;
}

// One-byte folded scan: the earliest byte that folds to the literal's folded byte. The planted
// byte behind the range only ends the scan, so it needs no planting here.
const std::uint8_t* folded_byte_scan(const std::uint8_t* text, std::size_t len, std::uint8_t lit) {
    const std::uint8_t lower = fold(lit);
    auto* first = static_cast<const std::uint8_t*>(std::memchr(text, lower, len));
    if (!is_lower(lower)) return first;
    const std::uint8_t upper = static_cast<std::uint8_t>(lower - 0x20);
    const std::size_t before_first = first ? static_cast<std::size_t>(first - text) : len;
    auto* upper_hit = static_cast<const std::uint8_t*>(std::memchr(text, upper, before_first));
    return upper_hit ? upper_hit : first;
}

// Makes skip_table and last_literal stand for `key` (already folded under fold_case), copying
// from the first byte that differs and rebuilding only then.
void update_skip_cache(literal_search& search, const std::uint8_t* key, std::size_t lit_len) {
    auto* cached = reinterpret_cast<std::uint8_t*>(search.last_literal);
    std::size_t i = 0;
    while (i <= lit_len && cached[i] == key[i])
        ++i;
    if (i > lit_len) return;
    std::memcpy(cached + i, key + i, lit_len + 1 - i);
    build_skip_table(search, search.last_literal, lit_len);
}

// Skip search and folded skip search: the literal with its terminator is planted behind the
// range, the window's end moves by skip_table until a byte with distance 0, and the bytes before
// it are compared backwards with last_literal. The planted copy stops the window at the latest.
const std::uint8_t* skip_search(literal_search& search, std::uint8_t* text, std::size_t len,
                                const std::uint8_t* lit, std::size_t lit_len) {
    const bool folded = search.fold_case != 0;
    std::uint8_t key[sizeof search.last_literal];
    for (std::size_t i = 0; i <= lit_len; ++i)
        key[i] = folded ? fold(lit[i]) : lit[i];
    update_skip_cache(search, key, lit_len);

    std::uint8_t* const end = text + len;
    std::uint8_t saved[sizeof search.last_literal];
    std::memcpy(saved, end, lit_len + 1);
    std::memcpy(end, lit, lit_len + 1);

    const std::uint8_t* const skip = search.skip_table;
    const std::uint8_t* window_end = text + lit_len - 1;
    for (;;) {
        std::uint8_t distance;
        while ((distance = skip[*window_end]) != 0)
            window_end += distance;
        std::size_t i = 1;
        if (folded) {
            while (i < lit_len &&
                   fold(window_end[-static_cast<std::ptrdiff_t>(i)]) == key[lit_len - 1 - i])
                ++i;
        } else {
            while (i < lit_len &&
                   window_end[-static_cast<std::ptrdiff_t>(i)] == key[lit_len - 1 - i])
                ++i;
        }
        if (i == lit_len) break;
        ++window_end;
    }

    std::memcpy(end, saved, lit_len + 1);
    const std::uint8_t* found = window_end - (lit_len - 1);
    return found < end ? found : nullptr;
}

// Folded search for literals too long for last_literal: the same answers as the folded skip
// search, from a first-byte scan and a folded comparison that reads the planted copy (the
// unfolded literal) where the occurrence runs past the range.
const std::uint8_t* long_folded_search(const std::uint8_t* text, std::size_t len,
                                       const std::uint8_t* lit, std::size_t lit_len) {
    const std::uint8_t* p = text;
    const std::uint8_t* const end = text + len;
    while (p < end) {
        p = folded_byte_scan(p, static_cast<std::size_t>(end - p), lit[0]);
        if (p == nullptr) return nullptr;
        std::size_t i = 1;
        while (i < lit_len) {
            const std::uint8_t* at = p + i;
            const std::uint8_t b = at < end ? *at : lit[at - end];
            if (fold(b) != fold(lit[i])) break;
            ++i;
        }
        if (i == lit_len) return p;
        ++p;
    }
    return nullptr;
}

}  // namespace

literal_search::literal_search() {
    std::memset(last_literal, ' ', sizeof last_literal);
}

const std::uint8_t* find_literal(literal_search& search, std::uint8_t* text, const char* literal,
                                 std::size_t length) {
    if (length == 0) return nullptr;
    const std::uint8_t* lit = bytes_of(literal);
    const std::size_t lit_len = std::strlen(literal);
    if (lit_len == 0) return text;
    if (search.fold_case) {
        if (lit_len == 1) return folded_byte_scan(text, length, lit[0]);
        if (lit_len < sizeof search.last_literal)
            return skip_search(search, text, length, lit, lit_len);
        return long_folded_search(text, length, lit, lit_len);
    }
    if (search.skip_search_on && lit_len >= min_skip_literal && lit_len <= max_skip_literal)
        return skip_search(search, text, length, lit, lit_len);
    return plain_scan(text, length, lit, lit_len);
}

void build_skip_table(literal_search& search, const char* literal, std::size_t length) {
    const std::uint8_t* lit = bytes_of(literal);
    std::memset(search.skip_table, static_cast<int>(length), sizeof search.skip_table);
    for (std::size_t i = 0; i < length; ++i) {
        const auto distance = static_cast<std::uint8_t>(length - 1 - i);
        search.skip_table[lit[i]] = distance;
        if (search.fold_case && is_lower(lit[i])) search.skip_table[lit[i] - 0x20] = distance;
    }
}

}  // namespace sjgrep
