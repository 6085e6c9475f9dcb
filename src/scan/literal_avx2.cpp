// The literal search on a pair of bytes, 32 starts at a time (AVX2).
//
// As literal_sse2.cpp, with twice the lanes and two blocks of 32 starts a round, so that a
// range without a candidate costs one test per 64 starts. Its functions carry the avx2 target
// attribute, so the rest of the program keeps the SSE2 baseline; literal_search.cpp calls it
// only on processors that have AVX2. It takes the starts that whole blocks of 32 cover and
// leaves the rest (fewer than 32) to literal_sse2.cpp. No load reaches past the range's last
// byte (pair_query).
#include "scan/literal_internal.h"

#if defined(SJGREP_LITERAL_AVX2)

#include <immintrin.h>

namespace sjgrep::literal_engine {
namespace {

// The literal's bytes a and b in 32 lanes each, in their one or two cases.
struct pair_lanes_avx2 {
    __m256i a1, a2, b1, b2;
};

// One bit per start in [p, p + 32) whose bytes a and b both agree with the literal's.
template <bool Folded>
__attribute__((target("avx2"))) unsigned pair_mask_avx2(const std::uint8_t* p, const pair_query& q,
                                                        const pair_lanes_avx2& lanes) {
    const __m256i at_a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q.a));
    const __m256i at_b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q.b));
    __m256i hits_a = _mm256_cmpeq_epi8(at_a, lanes.a1);
    __m256i hits_b = _mm256_cmpeq_epi8(at_b, lanes.b1);
    if constexpr (Folded) {
        hits_a = _mm256_or_si256(hits_a, _mm256_cmpeq_epi8(at_a, lanes.a2));
        hits_b = _mm256_or_si256(hits_b, _mm256_cmpeq_epi8(at_b, lanes.b2));
    }
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(hits_a, hits_b)));
}

}  // namespace

template <bool Folded>
__attribute__((target("avx2"))) const std::uint8_t* find_pair_avx2(const pair_query& q,
                                                                   std::size_t& next) {
    const byte_cases ca = cases_of(q.lit[q.a], Folded);
    const byte_cases cb = cases_of(q.lit[q.b], Folded);
    const pair_lanes_avx2 lanes{_mm256_set1_epi8(static_cast<char>(ca.first)),
                                _mm256_set1_epi8(static_cast<char>(ca.second)),
                                _mm256_set1_epi8(static_cast<char>(cb.first)),
                                _mm256_set1_epi8(static_cast<char>(cb.second))};
    std::size_t i = 0;
    for (; i + 64 <= q.starts; i += 64) {
        const unsigned low = pair_mask_avx2<Folded>(q.text + i, q, lanes);
        const unsigned high = pair_mask_avx2<Folded>(q.text + i + 32, q, lanes);
        if ((low | high) == 0) continue;
        if (const std::uint8_t* p = first_agreeing(q.text + i, low, q.lit, q.lit_len, Folded))
            return p;
        if (const std::uint8_t* p = first_agreeing(q.text + i + 32, high, q.lit, q.lit_len, Folded))
            return p;
    }
    if (i + 32 <= q.starts) {
        const unsigned mask = pair_mask_avx2<Folded>(q.text + i, q, lanes);
        if (const std::uint8_t* p = first_agreeing(q.text + i, mask, q.lit, q.lit_len, Folded))
            return p;
        i += 32;
    }
    next = i;
    return nullptr;
}

template const std::uint8_t* find_pair_avx2<false>(const pair_query& q, std::size_t& next);
template const std::uint8_t* find_pair_avx2<true>(const pair_query& q, std::size_t& next);

}  // namespace sjgrep::literal_engine

#endif
