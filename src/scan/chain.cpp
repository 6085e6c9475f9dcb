// The expression chain on one line: e0, then each later entry AND- or OR-joined in table order;
// a chain of OR-joined entries with needles by one pass of their literal set.
#include "scan/chain.h"

#include <algorithm>
#include <cstring>

#include "common/sjis.h"
#include "regex/match.h"
#include "regex/match_steps.h"

namespace sjgrep {
namespace {

int match_and_joined(scan_context& ctx, const chain_entry& entry, const std::uint8_t* search_start,
                     const std::uint8_t* line_start, const std::uint8_t* text_end) {
    // -w applies to the first expression only.
    match_options options = ctx.request.matching;
    options.word_mode = false;
    options.goal = match_goal::any;
    options.known_boundary = search_start;
    const std::uint8_t* pos = nullptr;
    std::size_t len = 0;
    return re_match(ctx.engine, entry.compiled, search_start, line_start, text_end, &pos, &len,
                    options);
}

// An OR-joined match found: the area becomes the one that starts earliest, and at one start the
// longest (`found` says whether there is one yet).
void take_area(match_area& area, bool found, match_area match) {
    if (!found || match.pos < area.pos) {
        area = match;
    } else if (match.pos == area.pos && match.len > area.len) {
        area.len = match.len;
    }
}

// Whether the occurrence at `start` of a needle that is a whole match (`text`, of the role
// `kind`) is a match, as the matcher finds one: it starts a character (counted from
// `boundary`, which starts one), and under fold_case, where the set has compared ASCII letters
// in either case at every byte, a plain needle's double-byte characters are its own exactly and
// any other whole needle is its own byte for byte.
bool whole_needle_matches(const chain_needles& plan, const std::uint8_t* boundary,
                          const std::uint8_t* start, const std::string& text,
                          chain_needles::role kind) {
    if (start > boundary && is_trail_byte(start[0]) && is_lead_byte(start[-1]) &&
        inside_double_byte(boundary, start))
        return false;
    if (!plan.fold_case) return true;
    if (kind != chain_needles::role::plain)
        return std::memcmp(start, text.data(), text.size()) == 0;
    const auto* needle = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (!is_lead_byte(needle[i])) continue;
        if (start[i + 1] != needle[i + 1]) return false;
        ++i;
    }
    return true;
}

// The chain of OR-joined entries with needles: one pass of the literal set over the text from
// search_start gives the matches of the plain and whole needles and the entries whose required
// needles the line holds; the matcher runs for those and for the entries without needles only. The
// result and the area are evaluate_chain's. Where only the result is wanted, the first match
// found ends the pass: an entry is matched as soon as its needle is met.
int evaluate_by_needles(scan_context& ctx, const chain_needles& plan,
                        const std::uint8_t* search_start, const std::uint8_t* line_start,
                        const std::uint8_t* text_end, match_area& area, match_goal goal) {
    const std::vector<chain_entry>& chain = ctx.request.chain;
    match_options options = ctx.request.matching;
    options.goal = goal;
    options.known_boundary = search_start;
    bool found = false;
    // The matcher's result for one entry, its area taken.
    const auto match_entry = [&](std::uint32_t entry) {
        match_area match;
        const int r = re_match(ctx.engine, chain[entry].compiled, search_start, line_start,
                               text_end, &match.pos, &match.len, options);
        if (r > 0 && goal == match_goal::area) take_area(area, found, match);
        if (r > 0) found = true;
        return r;
    };
    entry_marks& marks = ctx.buffers.marks;
    marks.begin(chain.size());
    int failure = 0;
    if (plan.set) {
        plan.set->for_each(search_start, text_end, [&](const std::uint8_t* start, std::uint32_t n) {
            const chain_needles::needle& needle = plan.needles[n];
            if (needle.kind == chain_needles::role::required) {
                if (!marks.mark(needle.entry) || goal == match_goal::area) return true;
                failure = std::min(match_entry(needle.entry), 0);
                return !found && failure == 0;
            }
            if (!whole_needle_matches(plan, search_start, start, plan.texts[n], needle.kind))
                return true;
            if (goal == match_goal::area)
                take_area(area, found, match_area{start, plan.texts[n].size()});
            found = true;
            return goal == match_goal::area;
        });
        if (failure < 0) return failure;
        if (found && goal == match_goal::any) return 1;
    }
    if (goal == match_goal::area) {
        for (std::uint32_t entry : marks.marked()) {
            const int r = match_entry(entry);
            if (r < 0) return r;
        }
    }
    for (std::uint32_t entry : plan.unfiltered) {
        const int r = match_entry(entry);
        if (r < 0) return r;
        if (r > 0 && goal == match_goal::any) return 1;
    }
    return found ? 1 : 0;
}

}  // namespace

int evaluate_chain(scan_context& ctx, const std::uint8_t* search_start,
                   const std::uint8_t* line_start, const std::uint8_t* text_end, match_area& area,
                   match_goal goal) {
    area = {};
    if (ctx.request.needles)
        return evaluate_by_needles(ctx, *ctx.request.needles, search_start, line_start, text_end,
                                   area, goal);
    const std::vector<chain_entry>& table = ctx.request.chain;
    match_options options = ctx.request.matching;
    options.goal = goal;
    options.known_boundary = search_start;
    int r = re_match(ctx.engine, table[0].compiled, search_start, line_start, text_end, &area.pos,
                     &area.len, options);
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (table[i].and_joined) {
            if (r > 0) r = match_and_joined(ctx, table[i], search_start, line_start, text_end);
            continue;
        }
        const std::uint8_t* pos = nullptr;
        std::size_t len = 0;
        const int e = re_match(ctx.engine, table[i].compiled, search_start, line_start, text_end,
                               &pos, &len, options);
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
