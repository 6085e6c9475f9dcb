// Choosing the prefilter's needles for a run: see prefilter.h for the rules and why each is
// safe. At most 7 literal needles are used, as many as the candidate table holds literals, and
// at most 64 prefixes.
#include "scan/prefilter.h"

#include <cstring>

#include "common/sjis.h"
#include "regex/match.h"

namespace sjgrep {
namespace {

// Prefixes of at least four bytes (two double-byte characters, which in Japanese text are far
// rarer than one) where there are few enough of them, else shorter ones.
constexpr std::size_t longest_prefix = 4;
constexpr std::size_t shortest_prefix = 2;

bool take_prefixes(const chain_entry& first, line_prefilter& plan) {
    std::size_t length = longest_prefix;
    while (!find_match_prefixes(first.compiled, length, plan.prefixes)) {
        if (--length < shortest_prefix) return false;
    }
    for (int i = 0; i < plan.prefixes.count; ++i)
        plan.needles[i] = plan.prefixes.text[i];
    plan.count = plan.prefixes.count;
    plan.exact = true;
    return true;
}

bool take_start_strings(const chain_entry& first, line_prefilter& plan) {
    if (!find_match_starts(first.compiled, plan.starts)) return false;
    for (int i = 0; i < plan.starts.count; ++i)
        plan.needles[i] = plan.starts.text[i];
    plan.count = plan.starts.count;
    return true;
}

void plan_and_joined(const scan_context& ctx, line_prefilter& plan) {
    const scan_request& request = ctx.request;
    const chain_entry& first = request.chain[0];
    if (request.literal_count != 0 && (!request.invert || whole_literal(first.compiled))) {
        for (int i = 0; i < request.literal_count; ++i)
            plan.needles[i] = request.literal_list[i];
        plan.count = request.literal_count;
        return;
    }
    if (!take_prefixes(first, plan)) take_start_strings(first, plan);
}

void plan_or_joined(const scan_context& ctx, line_prefilter& plan) {
    const scan_request& request = ctx.request;
    const std::size_t count = request.chain.size();
    if (count > match_starts::max_count) return;
    for (std::size_t i = 0; i < count; ++i) {
        const chain_entry& entry = request.chain[i];
        const char* text = whole_literal(entry.compiled);
        if ((i > 0 && entry.and_joined) || text == nullptr) return;
        plan.needles[i] = text;
    }
    plan.count = static_cast<int>(count);
}

// The whole needle, where the plan's one literal is the one expression (see line_prefilter).
void take_whole_needle(const scan_request& request, line_prefilter& plan) {
    if (plan.exact || plan.count != 1 || request.chain.size() != 1 || request.matching.word_mode)
        return;
    const char* text = whole_literal(request.chain[0].compiled);
    if (text == nullptr || std::strcmp(text, plan.needles[0]) != 0) return;
    plan.whole = text;
    plan.whole_length = std::strlen(text);
}

}  // namespace

void plan_prefilter(const scan_context& ctx, line_prefilter& plan) {
    if (!ctx.request.prefilter) return;
    if (ctx.request.all_and_joined) {
        plan_and_joined(ctx, plan);
    } else {
        plan_or_joined(ctx, plan);
    }
    if (plan.count == 0) plan.exact = false;
    take_whole_needle(ctx.request, plan);
}

bool whole_needle_settles(const line_prefilter& plan, const std::uint8_t* line_start,
                          const std::uint8_t* candidate, const std::uint8_t* line_feed) {
    const std::size_t length = plan.whole_length;
    if (static_cast<std::size_t>(line_feed - candidate) < length ||
        std::memcmp(candidate, plan.whole, length) != 0)
        return false;
    const auto before_end = static_cast<std::size_t>(candidate + length - line_start);
    if (std::memchr(line_start, 0, before_end) != nullptr) return false;
    return !(candidate > line_start && is_trail_byte(candidate[0]) && is_lead_byte(candidate[-1]) &&
             inside_double_byte(line_start, candidate));
}

candidate_table prefilter_candidates(const literal_search& finder, const line_prefilter& plan) {
    if (plan.exact) return candidate_table(candidate_table::exact_set{}, plan.needles, plan.count);
    return candidate_table(finder, plan.needles, plan.count);
}

}  // namespace sjgrep
