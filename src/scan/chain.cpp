// The expression chain on one line: e0, then each later entry AND- or OR-joined in table order.
#include "scan/chain.h"

#include "regex/match.h"

namespace sjgrep {
namespace {

int match_and_joined(scan_context& ctx, const chain_entry& entry, const std::uint8_t* search_start,
                     const std::uint8_t* line_start) {
    // -w applies to the first expression only.
    match_options options = ctx.request.matching;
    options.word_mode = false;
    options.goal = match_goal::any;
    options.known_boundary = search_start;
    const std::uint8_t* pos = nullptr;
    std::size_t len = 0;
    return re_match(ctx.engine, entry.compiled, search_start, line_start, &pos, &len, options);
}

}  // namespace

int evaluate_chain(scan_context& ctx, const std::uint8_t* search_start,
                   const std::uint8_t* line_start, match_area& area, match_goal goal) {
    const std::vector<chain_entry>& table = ctx.request.chain;
    match_options options = ctx.request.matching;
    options.goal = goal;
    options.known_boundary = search_start;
    area = {};
    int r = re_match(ctx.engine, table[0].compiled, search_start, line_start, &area.pos, &area.len,
                     options);
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (table[i].and_joined) {
            if (r > 0) r = match_and_joined(ctx, table[i], search_start, line_start);
            continue;
        }
        const std::uint8_t* pos = nullptr;
        std::size_t len = 0;
        const int e =
            re_match(ctx.engine, table[i].compiled, search_start, line_start, &pos, &len, options);
        if (e < 0) return e;
        if (e == 0) continue;
        // Under match_goal::any the matcher reports no area, and none is chosen.
        if (goal == match_goal::area) {
            if (r == 0 || (r > 0 && pos < area.pos)) {
                area = {pos, len};
            } else if (r > 0 && pos == area.pos && len > area.len) {
                area.len = len;
            }
        }
        r = 1;
    }
    return r;
}

}  // namespace sjgrep
