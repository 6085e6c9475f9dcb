// The literal search on a pair of bytes, 16 starts at a time (SSE2, the x86-64 baseline).
//
// For 16 starts at once, the text's bytes at two places of the literal (its two rarest, a and
// b) are compared with the literal's; only the starts where both agree are compared in full.
// It serves literals of two bytes or more, after literal_avx2.cpp where that has taken the
// range's first starts, and takes the last fewer than 16 starts one by one. A load covers the
// bytes of 16 starts at one place of the literal, so no load reaches past the range's last byte
// (pair_query). Each start where the pair agrees costs a comparison of up to the literal's
// length.
#include "scan/literal_internal.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace sjgrep::literal_engine {
namespace {

// Sixteen lanes of one literal byte in its one or two cases.
struct byte_lanes {
    __m128i first;
    __m128i second;

    byte_lanes(std::uint8_t byte, bool folded) {
        const byte_cases cases = cases_of(byte, folded);
        first = _mm_set1_epi8(static_cast<char>(cases.first));
        second = _mm_set1_epi8(static_cast<char>(cases.second));
    }
};

template <bool Folded>
__m128i lanes_equal(const std::uint8_t* at, const byte_lanes& lanes) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hits = _mm_cmpeq_epi8(bytes, lanes.first);
    if constexpr (!Folded) return hits;
    return _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, lanes.second));
}

}  // namespace

template <bool Folded>
const std::uint8_t* find_pair_sse2(const pair_query& q, std::size_t from) {
    std::size_t i = from;
    const byte_lanes at_a(q.lit[q.a], Folded);
    const byte_lanes at_b(q.lit[q.b], Folded);
    for (; i + 16 <= q.starts; i += 16) {
        const __m128i both = _mm_and_si128(lanes_equal<Folded>(q.text + i + q.a, at_a),
                                           lanes_equal<Folded>(q.text + i + q.b, at_b));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(both));
        if (const std::uint8_t* p = first_agreeing(q.text + i, mask, q.lit, q.lit_len, Folded))
            return p;
    }
    for (; i < q.starts; ++i)
        if (bytes_agree(q.text + i, q.lit, q.lit_len, Folded)) return q.text + i;
    return nullptr;
}

template const std::uint8_t* find_pair_sse2<false>(const pair_query& q, std::size_t from);
template const std::uint8_t* find_pair_sse2<true>(const pair_query& q, std::size_t from);

}  // namespace sjgrep::literal_engine

#endif
