// The literal prefilter: the earliest occurrence of a literal whose first byte lies inside a
// range of text.
//
// The answers are those of four sentinel searches that plant bytes behind the range:
// - plain scan: the literal's first byte and a 0 byte are planted, so an occurrence that runs
//   past the range is found only when it ends on the planted first byte;
// - skip search (block-wide ranges, literals of 5 to 70 bytes): the whole literal is planted;
// - folded skip search (fold_case, literals of two bytes or more): as the skip search, with the
//   ASCII letters compared without regard to case;
// - one-byte folded scan (fold_case, one-byte literals).
// An occurrence that starts inside the range and runs into the planted bytes counts, so a
// search may name a position whose occurrence the text behind the range does not complete:
// every answer is a candidate for the matcher only.
//
// All four give their answers without writing behind the range, and so without reading the
// bytes there: an occurrence wholly inside the range is found by comparing 16 or 32 starts at
// once on the literal's two rarest bytes (Shift-JIS text is skewed: every hiragana has the lead
// byte 0x82, every katakana 0x83, so one byte of a kana word stops a search very often, a pair
// of them seldom), or, for a one-byte literal and on targets without vectors, by memchr on its
// rarest byte, each candidate followed by a comparison; the few places where an occurrence can
// run into the planted bytes are compared with the bytes the method would plant.
#include "scan/literal_search.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler can build a function for a wider vector unit than the target's baseline,
// the pair search takes 32 starts at once on processors that have it.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define SJGREP_PAIR_AVX2 1
#include <immintrin.h>
#endif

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

std::size_t rarest_index(const std::uint8_t* lit, std::size_t lit_len, bool folded) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < lit_len; ++i)
        if (frequency_of(lit[i], folded) < frequency_of(lit[best], folded)) best = i;
    return best;
}

bool bytes_agree(const std::uint8_t* text, const std::uint8_t* lit, std::size_t n, bool folded) {
    if (!folded) return std::memcmp(text, lit, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (fold(text[i]) != fold(lit[i])) return false;
    return true;
}

// The next byte at or after `from`, up to a fixed `last`, that equals one byte value: memchr,
// unless the answer of the previous call still lies ahead.
class byte_stream {
  public:
    explicit byte_stream(std::uint8_t byte) : byte_(byte) {}

    const std::uint8_t* next(const std::uint8_t* from, const std::uint8_t* last) {
        if (!exhausted_ && (found_ == nullptr || found_ < from)) {
            found_ = static_cast<const std::uint8_t*>(
                std::memchr(from, byte_, static_cast<std::size_t>(last - from) + 1));
            exhausted_ = found_ == nullptr;
        }
        return found_;
    }

  private:
    std::uint8_t byte_;
    const std::uint8_t* found_ = nullptr;
    bool exhausted_ = false;
};

// The next byte in [from, last] equal to `byte` or, under fold_case for a letter, to its other
// case. Each case is a stream of its own, so the range is read about once per case.
class byte_finder {
  public:
    byte_finder(std::uint8_t byte, bool folded)
        : lower_(folded ? fold(byte) : byte),
          upper_(static_cast<std::uint8_t>(fold(byte) - 0x20)),
          two_cases_(folded && is_lower(fold(byte))) {}

    const std::uint8_t* next(const std::uint8_t* from, const std::uint8_t* last) {
        const std::uint8_t* a = lower_.next(from, last);
        if (!two_cases_) return a;
        const std::uint8_t* b = upper_.next(from, last);
        if (a == nullptr) return b;
        return b == nullptr || a < b ? a : b;
    }

  private:
    byte_stream lower_;
    byte_stream upper_;
    bool two_cases_;
};

// The earliest occurrence lying wholly inside [text, text + len), of a literal whose rarest
// byte is byte k: memchr finds that byte, and the bytes around it are compared.
const std::uint8_t* find_by_byte(const std::uint8_t* text, std::size_t len, const std::uint8_t* lit,
                                 std::size_t lit_len, std::size_t k, bool folded) {
    byte_finder finder(lit[k], folded);
    const std::uint8_t* q = text + k;
    const std::uint8_t* const last = text + (len - lit_len) + k;  // last place for byte k
    while (q <= last) {
        q = finder.next(q, last);
        if (q == nullptr) return nullptr;
        const std::uint8_t* p = q - k;
        if (bytes_agree(p, lit, lit_len, folded)) return p;
        ++q;
    }
    return nullptr;
}

// The index of the literal's rarest byte other than byte k: with byte k, the pair of places a
// vector search compares.
std::size_t second_rarest_index(const std::uint8_t* lit, std::size_t lit_len, std::size_t k,
                                bool folded) {
    std::size_t best = k == 0 ? 1 : 0;
    for (std::size_t i = best + 1; i < lit_len; ++i)
        if (i != k && frequency_of(lit[i], folded) < frequency_of(lit[best], folded)) best = i;
    return best;
}

#if defined(__SSE2__)

// The two byte values a literal byte is met as: under fold_case a letter in both cases, else
// the byte twice.
struct byte_cases {
    std::uint8_t first;
    std::uint8_t second;
};

byte_cases cases_of(std::uint8_t byte, bool folded) {
    if (!folded || !is_lower(fold(byte))) return {byte, byte};
    return {fold(byte), static_cast<std::uint8_t>(fold(byte) - 0x20)};
}

// The earliest start in the mask (bit i is start p + i) where the whole literal agrees.
const std::uint8_t* first_agreeing(const std::uint8_t* p, unsigned mask, const std::uint8_t* lit,
                                   std::size_t lit_len, bool folded) {
    while (mask != 0) {
        const std::uint8_t* start = p + __builtin_ctz(mask);
        if (bytes_agree(start, lit, lit_len, folded)) return start;
        mask &= mask - 1;
    }
    return nullptr;
}

// A pair search looks at byte a and byte b of the literal for every start of [0, starts); a
// block of lanes starting at i is taken only while i + lanes <= starts, so that no load
// reaches past the range's last byte (start starts - 1 reads its byte lit_len - 1 at most).
struct pair_query {
    const std::uint8_t* text;
    std::size_t starts;
    const std::uint8_t* lit;
    std::size_t lit_len;
    std::size_t a;
    std::size_t b;
};

#if defined(SJGREP_PAIR_AVX2)

bool has_avx2() {
    static const bool present = __builtin_cpu_supports("avx2");
    return present;
}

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

// The 32-lane part of the pair search, two blocks of lanes a round: the earliest occurrence
// among the starts it takes, or null with `next` set to the first start it left.
template <bool Folded>
__attribute__((target("avx2"))) const std::uint8_t* pair_search_avx2(const pair_query& q,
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

#endif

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

// The earliest occurrence lying wholly inside the range, found by comparing many starts at once
// on two bytes of the literal (a and b, its two rarest) and verifying each start where both
// agree: 32 starts at a time where the processor allows, then 16, then the remaining starts one
// by one.
template <bool Folded>
const std::uint8_t* find_by_pair(const pair_query& q) {
    std::size_t i = 0;
#if defined(SJGREP_PAIR_AVX2)
    if (has_avx2()) {
        if (const std::uint8_t* p = pair_search_avx2<Folded>(q, i)) return p;
    }
#endif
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

#endif

// The earliest occurrence lying wholly inside [text, text + len). Where vectors are at hand, a
// literal of two bytes or more is searched on a pair of its bytes, which stops far less often
// in Shift-JIS text than one byte does (a katakana word's bytes are each common; a pair of them
// rarely is); otherwise memchr looks for the rarest byte.
const std::uint8_t* find_inside(const std::uint8_t* text, std::size_t len,
                                const literal_plan& plan) {
    const std::uint8_t* lit = bytes_of(plan.literal);
    const std::size_t lit_len = plan.length;
    if (lit_len > len) return nullptr;
#if defined(__SSE2__)
    if (lit_len >= 2) {
        const pair_query query{text,    len - lit_len + 1, lit,
                               lit_len, plan.pair_low,     plan.pair_high};
        return plan.folded ? find_by_pair<true>(query) : find_by_pair<false>(query);
    }
#endif
    return find_by_byte(text, len, lit, lit_len, plan.rarest, plan.folded);
}

// The earliest occurrence that starts in the last lit_len - 1 bytes of the range and runs on
// into the bytes a sentinel search plants behind it (`planted`, planted_len bytes): its bytes
// inside the range are compared with the literal's first ones, and the planted bytes with the
// rest. Nothing behind the range is read.
const std::uint8_t* find_across_end(const std::uint8_t* text, std::size_t len,
                                    const std::uint8_t* lit, std::size_t lit_len,
                                    const std::uint8_t* planted, std::size_t planted_len,
                                    bool folded) {
    const std::uint8_t* const end = text + len;
    const std::size_t tail = std::min(len, lit_len - 1);
    for (const std::uint8_t* p = end - tail; p < end; ++p) {
        const auto inside = static_cast<std::size_t>(end - p);
        const std::size_t behind = lit_len - inside;
        if (behind <= planted_len && bytes_agree(p, lit, inside, folded) &&
            bytes_agree(planted, lit + inside, behind, folded)) {
            return p;
        }
    }
    return nullptr;
}

// The answer of a sentinel search that plants `planted` behind the range: an occurrence wholly
// inside it, or else one that the planted bytes complete.
const std::uint8_t* sentinel_search(const std::uint8_t* text, std::size_t len,
                                    const literal_plan& plan, const std::uint8_t* planted,
                                    std::size_t planted_len) {
    if (const std::uint8_t* p = find_inside(text, len, plan)) return p;
    return find_across_end(text, len, bytes_of(plan.literal), plan.length, planted, planted_len,
                           plan.folded);
}

}  // namespace

literal_plan plan_literal(const literal_search& search, const char* literal) {
    literal_plan plan;
    plan.literal = literal;
    plan.length = std::strlen(literal);
    plan.folded = search.fold_case != 0;
    if (plan.length == 0) return plan;
    const std::uint8_t* lit = bytes_of(literal);
    plan.rarest = rarest_index(lit, plan.length, plan.folded);
    if (plan.length >= 2) {
        const std::size_t other = second_rarest_index(lit, plan.length, plan.rarest, plan.folded);
        plan.pair_low = std::min(plan.rarest, other);
        plan.pair_high = std::max(plan.rarest, other);
    }
    return plan;
}

const std::uint8_t* find_literal(literal_search& search, std::uint8_t* text,
                                 const literal_plan& plan, std::size_t length) {
    if (plan.folded != (search.fold_case != 0))
        return find_literal(search, text, plan_literal(search, plan.literal), length);
    if (length == 0) return nullptr;
    const std::uint8_t* lit = bytes_of(plan.literal);
    const std::size_t lit_len = plan.length;
    if (lit_len == 0) return text;
    // The skip searches plant the whole literal with its terminator; the plain scan its first
    // byte and then a byte that no literal byte equals.
    const bool plants_literal =
        plan.folded ||
        (search.skip_search_on && lit_len >= min_skip_literal && lit_len <= max_skip_literal);
    const std::uint8_t plain_plant[2] = {lit[0], 0};
    if (plants_literal) return sentinel_search(text, length, plan, lit, lit_len + 1);
    return sentinel_search(text, length, plan, plain_plant, 2);
}

const std::uint8_t* find_literal(literal_search& search, std::uint8_t* text, const char* literal,
                                 std::size_t length) {
    if (length == 0) return nullptr;
    return find_literal(search, text, plan_literal(search, literal), length);
}

std::size_t rarest_byte_index(const char* literal, std::size_t length) {
    return length == 0 ? 0 : rarest_index(bytes_of(literal), length, false);
}

}  // namespace sjgrep
