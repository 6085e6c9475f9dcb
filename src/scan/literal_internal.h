// What the files of the literal search share: the case rule, the ranking of a literal's bytes
// by how often Shift-JIS text holds them (byte_frequency.cpp), and the searches that find the
// earliest occurrence lying wholly inside a range, one file per way of searching:
//   literal_memchr.cpp  memchr on one byte of the literal (any target)
//   literal_sse2.cpp    the literal's two rarest bytes compared for 16 starts at once
//   literal_avx2.cpp    the same for 32 starts at once, for processors with AVX2
// Which search runs, and what counts at the range's end, is decided in literal_search.cpp. No
// search reads a byte outside its range or writes to the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Where the compiler can build a function for AVX2 besides the SSE2 baseline, the 32-lane search
// is built too, and literal_search.cpp runs it on processors that have AVX2.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define SJGREP_LITERAL_AVX2 1
#endif

namespace sjgrep::literal_engine {

// Under fold_case the ASCII letters, and only they, compare without regard to case.
inline bool is_lower(std::uint8_t b) {
    return b >= 'a' && b <= 'z';
}
inline std::uint8_t fold(std::uint8_t b) {
    return b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 0x20) : b;
}

inline bool bytes_agree(const std::uint8_t* text, const std::uint8_t* lit, std::size_t n,
                        bool folded) {
    if (!folded) return std::memcmp(text, lit, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (fold(text[i]) != fold(lit[i])) return false;
    return true;
}

// The index of the literal's byte that Shift-JIS text holds least often, and of the least
// often held one among the others (lit_len >= 2): the bytes a search looks for first.
std::size_t rarest_index(const std::uint8_t* lit, std::size_t lit_len, bool folded);
std::size_t second_rarest_index(const std::uint8_t* lit, std::size_t lit_len, std::size_t k,
                                bool folded);

// The estimated share of the bytes of Shift-JIS text that have the value b (from the same table).
double byte_share(std::uint8_t b);

// The earliest occurrence lying wholly inside [text, text + len) of a literal of lit_len <= len
// bytes, found by memchr on its byte k.
const std::uint8_t* find_by_byte(const std::uint8_t* text, std::size_t len, const std::uint8_t* lit,
                                 std::size_t lit_len, std::size_t k, bool folded);

#if defined(__SSE2__)

// The two byte values a literal byte is met as: under fold_case a letter in both cases, else
// the byte twice.
struct byte_cases {
    std::uint8_t first;
    std::uint8_t second;
};

inline byte_cases cases_of(std::uint8_t byte, bool folded) {
    if (!folded || !is_lower(fold(byte))) return {byte, byte};
    return {fold(byte), static_cast<std::uint8_t>(fold(byte) - 0x20)};
}

// The earliest start in the mask (bit i is start p + i) where the whole literal agrees.
inline const std::uint8_t* first_agreeing(const std::uint8_t* p, unsigned mask,
                                          const std::uint8_t* lit, std::size_t lit_len,
                                          bool folded) {
    while (mask != 0) {
        const std::uint8_t* start = p + __builtin_ctz(mask);
        if (bytes_agree(start, lit, lit_len, folded)) return start;
        mask &= mask - 1;
    }
    return nullptr;
}

// A pair search looks at byte a and byte b of the literal (a != b) for every start of
// [0, starts), starts = the range's length - lit_len + 1. A block of lanes starting at i is
// taken only while i + lanes <= starts, so that no load reaches past the range's last byte
// (start starts - 1 reads its byte lit_len - 1 at most).
struct pair_query {
    const std::uint8_t* text;
    std::size_t starts;
    const std::uint8_t* lit;
    std::size_t lit_len;
    std::size_t a;
    std::size_t b;
};

// The earliest occurrence among the starts from `from` on, 16 at a time and the last ones
// one by one.
template <bool Folded>
const std::uint8_t* find_pair_sse2(const pair_query& q, std::size_t from);

#endif

#if defined(SJGREP_LITERAL_AVX2)

// Whether the processor has AVX2, asked once per run.
inline bool processor_has_avx2() {
    static const bool present = __builtin_cpu_supports("avx2");
    return present;
}

// The earliest occurrence among the starts that blocks of 32 lanes cover from start 0, or null
// with `next` set to the first start it left (fewer than 32 remain). Built for AVX2 (the
// declaration carries the target too, or the compiler would take it for another function), so
// it may run only on processors that have it.
template <bool Folded>
__attribute__((target("avx2"))) const std::uint8_t* find_pair_avx2(const pair_query& q,
                                                                   std::size_t& next);

#endif

}  // namespace sjgrep::literal_engine
