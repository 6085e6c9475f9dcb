// The line-feed count: 32 bytes at a time on processors with AVX2, then 16 at a time with SSE2
// (the x86-64 baseline), the rest one by one. Each comparison leaves -1 in the lanes that hold
// a line feed; subtracting it counts per lane, and the lanes are summed before any of them can
// pass 255.
#include "scan/line_feeds.h"

#include "scan/literal_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(SJGREP_LITERAL_AVX2)
#include <immintrin.h>
#endif

namespace sjgrep {
namespace {

std::size_t count_one_by_one(const std::uint8_t* from, const std::uint8_t* to) {
    std::size_t count = 0;
    for (; from < to; ++from)
        count += *from == '\n';
    return count;
}

#if defined(SJGREP_LITERAL_AVX2)
// Counts the line feeds of whole blocks of 32 bytes from `from` on, and moves it past them.
__attribute__((target("avx2"))) std::size_t count_avx2(const std::uint8_t*& from,
                                                       const std::uint8_t* to) {
    const __m256i line_feed = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    std::size_t count = 0;
    while (to - from >= 32) {
        const auto blocks = static_cast<std::size_t>(to - from) / 32;
        const std::size_t round = blocks < 255 ? blocks : 255;
        __m256i lanes = zero;
        for (std::size_t i = 0; i < round; ++i, from += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(bytes, line_feed));
        }
        const __m256i sums = _mm256_sad_epu8(lanes, zero);  // four sums of eight lanes
        count += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
                 static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
                 static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
                 static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
    }
    return count;
}
#endif

}  // namespace

std::size_t count_line_feeds(const std::uint8_t* from, const std::uint8_t* to) {
    std::size_t count = 0;
#if defined(SJGREP_LITERAL_AVX2)
    if (literal_engine::processor_has_avx2()) count += count_avx2(from, to);
#endif
#if defined(__SSE2__)
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (to - from >= 16) {
        const auto blocks = static_cast<std::size_t>(to - from) / 16;
        const std::size_t round = blocks < 255 ? blocks : 255;
        __m128i lanes = zero;
        for (std::size_t i = 0; i < round; ++i, from += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, line_feed));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);  // two sums of eight lanes
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    return count + count_one_by_one(from, to);
}

}  // namespace sjgrep
