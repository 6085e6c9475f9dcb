// The block-mode scanner: selected lines without numbers or areas, for chains whose entries are
// all AND-joined.
//
// Each block is searched for the next occurrence of every required literal; only the lines
// that hold one reach the matcher, and the text between them is touched by the literal search
// alone (with completes_cut_literals set for these block-wide ranges); where the needle is the
// whole of a plain-string expression, a candidate on a character boundary selects its line without
// the matcher. Without required literals the start strings of the first expression's first state
// take their place where there are few of them (prefilter.h); otherwise every line is matched on
// its own. A match never runs across a line feed, so the lines selected are exactly those of line
// mode.
#include "scan/chain.h"
#include "scan/prefilter.h"
#include "scan/scan.h"
#include "scan/scan_run.h"

namespace sjgrep {
namespace {

class block_scanner {
  public:
    block_scanner(scan_context& ctx, const line_prefilter& prefilter)
        : run(ctx), prefilter_(prefilter) {}

    scan_run run;

    line_step skipped(const std::uint8_t*, const std::uint8_t*) { return line_step::next; }
    bool end_of_block() { return run.end_of_block(); }
    bool before_wait() { return run.before_wait(); }

    line_step line(std::uint8_t* start, std::uint8_t* line_feed, bool in_place,
                   const std::uint8_t* candidate) {
        const int r = candidate_settles(prefilter_, start, candidate, line_feed)
                          ? 1
                          : match(start, line_feed, in_place);
        if (run.is_failure(r)) return run.fail(scan_failure::matcher);
        if (r == 0) return line_step::next;
        run.outcome.matched = true;
        if (run.select(found_line{start, line_feed + 1, 0, {}}) == line_step::stop)
            return line_step::stop;
        return run.counts.selected >= run.ctx.request.max_selected ? line_step::stop
                                                                   : line_step::next;
    }

  private:
    // The chain's result on the line; only the result is wanted, no area.
    int match(std::uint8_t* start, std::uint8_t* line_feed, bool in_place) {
        matcher_line text(start, line_feed, in_place ? nullptr : &run.ctx.buffers.line);
        text.open();
        match_area area;
        const int r = evaluate_chain(run.ctx, text.text(), text.text(), text.text_end(), area,
                                     match_goal::any);
        text.close();
        return r;
    }

    const line_prefilter& prefilter_;
};

}  // namespace

const scanner_abilities block_scanner_abilities{.inverts = false,
                                                .finds_areas = false,
                                                .numbers_lines = false,
                                                .passes_lines = false,
                                                .finds_context = false,
                                                .joins_or = false,
                                                .needs_prefilter = true};
const scanner_abilities line_scanner_abilities{.inverts = true,
                                               .finds_areas = true,
                                               .numbers_lines = true,
                                               .passes_lines = true,
                                               .finds_context = true,
                                               .joins_or = true,
                                               .needs_prefilter = false};

scan_outcome scan_blocks(scan_context& ctx, int handle, const input_part& part) {
    ctx.finder.completes_cut_literals = true;
    line_prefilter prefilter;
    plan_prefilter(ctx, prefilter);
    candidate_table candidates = prefilter_candidates(ctx.finder, prefilter);
    block_scanner scanner(ctx, prefilter);
    const walk_outcome walked =
        walk_input(ctx, handle, part, prefilter.count != 0 ? &candidates : nullptr, scanner);
    ctx.finder.completes_cut_literals = false;
    return scanner.run.end_input(walked);
}

}  // namespace sjgrep
