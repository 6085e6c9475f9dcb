// The start-set search: one start at a time anywhere, 16 at a time with SSE2 (the x86-64
// baseline) and 32 at a time on processors with AVX2. For each block of starts and each place,
// the text's bytes are tested against every value of the place (SSE2: one comparison per
// value; AVX2: the two look-ups in the tables of the halves); a start is a candidate where some
// value agrees at every place. A block of lanes is taken only while all its starts are inside
// the range, so no load reaches past the last start's last place; the last starts go one by one.
#include "scan/start_set.h"

#include <algorithm>
#include <cstring>

#include "scan/literal_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(SJGREP_LITERAL_AVX2)
#include <immintrin.h>
#endif

namespace sjgrep {
namespace {

bool holds(const start_set& set, int place, std::uint8_t byte) {
    for (int v = 0; v < set.value_count[place]; ++v)
        if (set.values[place][v] == byte) return true;
    return false;
}

bool is_candidate(const start_set& set, const std::uint8_t* at) {
    for (int place = 0; place < set.places; ++place)
        if (!holds(set, place, at[set.offset[place]])) return false;
    return true;
}

const std::uint8_t* find_one_by_one(const start_set& set, const std::uint8_t* text,
                                    std::size_t from, std::size_t starts) {
    for (std::size_t i = from; i < starts; ++i)
        if (is_candidate(set, text + i)) return text + i;
    return nullptr;
}

#if defined(__SSE2__)
// One bit per start of [at, at + 16) that is a candidate.
unsigned candidates_sse2(const start_set& set, const std::uint8_t* at) {
    __m128i all = _mm_set1_epi8(-1);
    for (int place = 0; place < set.places; ++place) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + set.offset[place]));
        __m128i any = _mm_setzero_si128();
        for (int v = 0; v < set.value_count[place]; ++v)
            any = _mm_or_si128(
                any, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(set.values[place][v]))));
        all = _mm_and_si128(all, any);
    }
    return static_cast<unsigned>(_mm_movemask_epi8(all));
}

const std::uint8_t* find_sse2(const start_set& set, const std::uint8_t* text, std::size_t& from,
                              std::size_t starts) {
    for (; from + 16 <= starts; from += 16) {
        if (const unsigned mask = candidates_sse2(set, text + from))
            return text + from + __builtin_ctz(mask);
    }
    return nullptr;
}
#endif

#if defined(SJGREP_LITERAL_AVX2)
// The tables of the halves, in both 16-byte halves of a register: vpshufb looks up within
// each half.
struct set_tables_avx2 {
    __m256i low[start_set::max_places];
    __m256i high[start_set::max_places];
};

__attribute__((target("avx2"))) set_tables_avx2 tables_of(const start_set& set) {
    set_tables_avx2 tables;
    for (int place = 0; place < set.places; ++place) {
        tables.low[place] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(set.low_half[place])));
        tables.high[place] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(set.high_half[place])));
    }
    return tables;
}

// The places are a constant, so that the compiler unrolls the loop over them.
template <int Places>
__attribute__((target("avx2"))) unsigned candidates_avx2(const start_set& set,
                                                         const set_tables_avx2& tables,
                                                         const std::uint8_t* at) {
    const __m256i nibble = _mm256_set1_epi8(15);
    const __m256i zero = _mm256_setzero_si256();
    __m256i missed = zero;  // lanes where some place holds none of its values
    for (int place = 0; place < Places; ++place) {
        const __m256i bytes =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + set.offset[place]));
        const __m256i low = _mm256_and_si256(bytes, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
        const __m256i shared = _mm256_and_si256(_mm256_shuffle_epi8(tables.low[place], low),
                                                _mm256_shuffle_epi8(tables.high[place], high));
        missed = _mm256_or_si256(missed, _mm256_cmpeq_epi8(shared, zero));
    }
    return ~static_cast<unsigned>(_mm256_movemask_epi8(missed));
}

template <int Places>
__attribute__((target("avx2"))) const std::uint8_t* find_avx2(const start_set& set,
                                                              const set_tables_avx2& tables,
                                                              const std::uint8_t* text,
                                                              std::size_t& from,
                                                              std::size_t starts) {
    for (; from + 32 <= starts; from += 32) {
        if (const unsigned mask = candidates_avx2<Places>(set, tables, text + from))
            return text + from + __builtin_ctz(mask);
    }
    return nullptr;
}

__attribute__((target("avx2"))) const std::uint8_t* find_avx2(const start_set& set,
                                                              const std::uint8_t* text,
                                                              std::size_t& from,
                                                              std::size_t starts) {
    if (from + 32 > starts) return nullptr;
    const set_tables_avx2 tables = tables_of(set);
    static_assert(start_set::max_places == 3);
    return set.places == 2 ? find_avx2<2>(set, tables, text, from, starts)
                           : find_avx2<3>(set, tables, text, from, starts);
}
#endif

}  // namespace

bool make_start_set(const char* const* strings, int count, start_set& set) {
    set = start_set{};
    if (count == 0) return false;
    std::size_t shortest = start_set::max_reach;
    for (int i = 0; i < count; ++i)
        shortest = std::min(shortest, std::strlen(strings[i]));
    if (shortest < 2) return false;
    // The values of every byte of the reach, then the places whose values are rarest kept.
    const int reach = static_cast<int>(shortest);
    std::uint8_t values[start_set::max_reach][start_set::max_values] = {};
    int value_count[start_set::max_reach] = {};
    bool too_many[start_set::max_reach] = {};
    double share[start_set::max_reach] = {};
    int usable[start_set::max_reach] = {};
    int usable_count = 0;
    for (int at = 0; at < reach; ++at) {
        for (int i = 0; i < count && !too_many[at]; ++i) {
            const auto byte = static_cast<std::uint8_t>(strings[i][at]);
            std::uint8_t* const held = values[at] + value_count[at];
            if (std::find(values[at], held, byte) != held) continue;
            too_many[at] = value_count[at] == start_set::max_values;
            if (too_many[at]) break;
            values[at][value_count[at]++] = byte;
            share[at] += literal_engine::byte_share(byte);
        }
        if (!too_many[at]) usable[usable_count++] = at;
    }
    if (usable_count < 2) return false;
    // Without the most often held place when there is one too many, the rest in their order.
    if (usable_count > start_set::max_places) {
        int loosest = 0;
        for (int u = 1; u < usable_count; ++u)
            if (share[usable[u]] > share[usable[loosest]]) loosest = u;
        for (int u = loosest; u + 1 < usable_count; ++u)
            usable[u] = usable[u + 1];
        --usable_count;
    }
    set.places = usable_count;
    for (int place = 0; place < set.places; ++place) {
        const int at = usable[place];
        set.offset[place] = at;
        set.reach = at + 1;
        set.value_count[place] = value_count[at];
        for (int v = 0; v < value_count[at]; ++v) {
            const std::uint8_t byte = values[at][v];
            set.values[place][v] = byte;
            set.low_half[place][byte & 15] |= static_cast<std::uint8_t>(1u << v);
            set.high_half[place][byte >> 4] |= static_cast<std::uint8_t>(1u << v);
        }
    }
    return true;
}

const std::uint8_t* find_start_candidate(const start_set& set, const std::uint8_t* text,
                                         std::size_t starts) {
    std::size_t from = 0;
#if defined(SJGREP_LITERAL_AVX2)
    if (literal_engine::processor_has_avx2()) {
        if (const std::uint8_t* p = find_avx2(set, text, from, starts)) return p;
    }
#endif
#if defined(__SSE2__)
    if (const std::uint8_t* p = find_sse2(set, text, from, starts)) return p;
#endif
    return find_one_by_one(set, text, from, starts);
}

}  // namespace sjgrep
