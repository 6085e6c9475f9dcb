// The literal prefilter's driver: plan_literal chooses the bytes a literal is searched on, and
// find_literal runs the search that suits the literal and the processor, then applies the rule
// for an occurrence cut by the range's end.
//
// The answer is the earliest start inside the range of either
// - an occurrence lying wholly inside the range, or
// - an occurrence cut by the range's end that the literal itself, begun again right behind the
//   range, would complete: the range ends with the literal's first m bytes, and its last n
//   bytes (m + n being its length) are its first n again. Under fold_case, and under
//   completes_cut_literals for literals of 5 to 70 bytes, any n counts; otherwise only n = 1 (the
//   literal's last byte is its first).
// So an answer may name a position whose occurrence the text behind the range does not
// complete: every answer is a candidate for the matcher only.
//
// The occurrences wholly inside the range are found by one of the searches that
// literal_internal.h lists: for a literal of two bytes or more on x86 with SSE2, its two rarest
// bytes compared for 32 starts at once where the processor has AVX2 (asked once per run), then
// for 16; for a one-byte literal, and for every literal on other targets, memchr on its rarest
// byte. The cut occurrences are compared here, at the range's last starts only (one fewer than
// the literal has bytes).
//
// Nothing outside [text, text + length) is read, and the text is not written. The work is one
// pass over the range, plus a comparison of up to the literal's length at each start that the
// chosen bytes let through.
#include "scan/literal_search.h"

#include <algorithm>
#include <cstring>

#include "scan/literal_internal.h"

namespace sjgrep {
namespace {

using namespace literal_engine;

// The lengths for which completes_cut_literals lets a cut occurrence be completed by the whole
// literal.
constexpr std::size_t min_whole_tail = 5;
constexpr std::size_t max_whole_tail = 70;

const std::uint8_t* bytes_of(const char* literal) {
    return reinterpret_cast<const std::uint8_t*>(literal);
}

#if defined(__SSE2__)
// The pair search: 32 starts at a time where the processor allows, then 16, then the
// remaining starts one by one.
template <bool Folded>
const std::uint8_t* find_by_pair(const pair_query& q) {
    std::size_t from = 0;
#if defined(SJGREP_LITERAL_AVX2)
    if (processor_has_avx2()) {
        if (const std::uint8_t* p = find_pair_avx2<Folded>(q, from)) return p;
    }
#endif
    return find_pair_sse2<Folded>(q, from);
}
#endif

// The earliest occurrence lying wholly inside [text, text + len).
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

// The earliest occurrence that starts in the last lit_len - 1 bytes of the range and that the
// literal's first `tail` bytes, standing behind the range, would complete: its bytes inside the
// range are compared with the literal's first ones, the rest of the literal with its start.
const std::uint8_t* find_across_end(const std::uint8_t* text, std::size_t len,
                                    const std::uint8_t* lit, std::size_t lit_len, std::size_t tail,
                                    bool folded) {
    const std::uint8_t* const end = text + len;
    const std::size_t cut_starts = std::min(len, lit_len - 1);
    for (const std::uint8_t* p = end - cut_starts; p < end; ++p) {
        const auto inside = static_cast<std::size_t>(end - p);
        const std::size_t behind = lit_len - inside;
        if (behind <= tail && bytes_agree(p, lit, inside, folded) &&
            bytes_agree(lit, lit + inside, behind, folded)) {
            return p;
        }
    }
    return nullptr;
}

}  // namespace

literal_plan plan_literal(const literal_search& search, const char* literal) {
    literal_plan plan;
    plan.literal = literal;
    plan.length = std::strlen(literal);
    plan.folded = search.fold_case;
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

const std::uint8_t* find_literal(const literal_search& search, const std::uint8_t* text,
                                 const literal_plan& plan, std::size_t length) {
    if (plan.folded != search.fold_case)
        return find_literal(search, text, plan_literal(search, plan.literal), length);
    if (length == 0) return nullptr;
    const std::size_t lit_len = plan.length;
    if (lit_len == 0) return text;
    if (const std::uint8_t* p = find_inside(text, length, plan)) return p;
    const bool whole_tail = plan.folded || (search.completes_cut_literals &&
                                            lit_len >= min_whole_tail && lit_len <= max_whole_tail);
    return find_across_end(text, length, bytes_of(plan.literal), lit_len, whole_tail ? lit_len : 1,
                           plan.folded);
}

}  // namespace sjgrep
