// Choosing the prefilter's needles for a run: see prefilter.h for the rules and why each is
// safe. At most 7 needles are used, as many as the candidate table holds literals.
#include "scan/prefilter.h"

namespace sjgrep {
namespace {

bool take_start_strings(const expr_entry& first, line_prefilter& plan) {
    if (!find_match_starts(first.compiled, plan.starts)) return false;
    for (int i = 0; i < plan.starts.count; ++i)
        plan.needles[i] = plan.starts.text[i];
    plan.count = plan.starts.count;
    return true;
}

void plan_and_joined(const scan_context& ctx, line_prefilter& plan) {
    const expr_entry& first = ctx.config.expr_table[0];
    const search_state& search = ctx.search;
    if (search.literal_count != 0 && (!ctx.config.invert || whole_literal(first.compiled))) {
        for (int i = 0; i < search.literal_count; ++i)
            plan.needles[i] = search.literal_list[i];
        plan.count = search.literal_count;
        return;
    }
    take_start_strings(first, plan);
}

void plan_or_joined(const scan_context& ctx, line_prefilter& plan) {
    const run_config& config = ctx.config;
    if (config.expr_count > match_starts::max_count) return;
    for (int i = 0; i < config.expr_count; ++i) {
        const expr_entry& entry = config.expr_table[i];
        const char* text = whole_literal(entry.compiled);
        if ((i > 0 && entry.and_marker) || text == nullptr) return;
        plan.needles[i] = text;
    }
    plan.count = config.expr_count;
}

}  // namespace

line_prefilter plan_prefilter(const scan_context& ctx) {
    line_prefilter plan;
    if (!ctx.search.prefilter) return plan;
    if (ctx.config.and_mode) {
        plan_and_joined(ctx, plan);
    } else {
        plan_or_joined(ctx, plan);
    }
    if (plan.count == 0) plan = line_prefilter{};
    return plan;
}

}  // namespace sjgrep
