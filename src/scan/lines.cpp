// The line-mode scanner: every finding a request can ask for, line by line.
//
// Each examined line has its line feed replaced by a 0 byte while the chain runs on it. A
// selected line goes to the sink with its number and, as the request asks, no match area, the
// first, or every one: the line is searched again from the end of each area (a character on
// after an empty one) until no further match. Lines not selected go to the sink when the
// request asks to see them. The sink gives every finding its form.
//
// With the prefilter (prefilter.h) only the lines that hold one of its needles reach the
// matcher; the lines in between are counted for the numbers and passed on as not selected, or
// under inversion as selected lines. Where only the result is wanted, a candidate of a
// plain-string expression on a character boundary settles its line alone.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "common/sjis.h"
#include "scan/chain.h"
#include "scan/context_lines.h"
#include "scan/line_feeds.h"
#include "scan/prefilter.h"
#include "scan/scan.h"
#include "scan/scan_run.h"

namespace sjgrep {
namespace {

class line_scanner {
  public:
    line_scanner(scan_context& ctx, const line_prefilter& prefilter)
        : run(ctx),
          request_(ctx.request),
          ctx_(ctx),
          prefilter_(prefilter),
          goal_(request_.areas == area_need::none ? match_goal::any : match_goal::area),
          context_(request_) {}

    scan_run run;

    line_step skipped(std::uint8_t* from, std::uint8_t* to);
    line_step line(std::uint8_t* start, std::uint8_t* line_feed, bool in_place,
                   const std::uint8_t* candidate);
    bool end_of_block() {
        return context_.end_of_block(run) == line_step::next && run.end_of_block();
    }
    bool before_wait() { return run.before_wait(); }

  private:
    // Once the input has its most selections, the lines after the last that its context
    // owes are reported, and then the input ends.
    line_step drain(line_step step) {
        if (step == line_step::stop || context_.owed() == 0) return line_step::stop;
        return line_step::next;
    }
    line_step select_up_to_limit(std::uint8_t* from, std::uint8_t* to, std::uint64_t first_number);
    // A selection, with the lines kept for its context before it.
    line_step select(const found_line& line) {
        if (!context_.on()) return run.select(line);
        if (context_.before_selection(run) == line_step::stop) return line_step::stop;
        context_.after_selection();
        return run.select(line);
    }
    // The chain's result on the line from its start, inverted under -v; `text`, the matcher's
    // copy or view of the line, is made here. Sets `area_failed` when the search for a later
    // area failed, which the caller reports once the line is.
    int match(std::optional<matcher_line>& text, std::uint8_t* start, std::uint8_t* line_feed,
              bool in_place, bool& area_failed);
    // Every match area of the line from `first` on, as places in the line. False when the
    // matcher failed on the way.
    bool collect_areas(const matcher_line& text, match_area first);

    std::uint64_t line_number() const { return run.counts.lines_read; }

    const scan_request& request_;
    scan_context& ctx_;
    const line_prefilter& prefilter_;
    const match_goal goal_;          // areas are wanted, or only the result
    std::vector<match_area> areas_;  // the areas of the line being selected
    context_lines context_;
};

int line_scanner::match(std::optional<matcher_line>& text, std::uint8_t* start,
                        std::uint8_t* line_feed, bool in_place, bool& area_failed) {
    text.emplace(start, line_feed, in_place ? nullptr : &ctx_.buffers.line);
    text->open();
    match_area area;
    int r = evaluate_chain(ctx_, text->text(), text->text(), text->text_end(), area, goal_);
    if (request_.invert) {
        r = r == 0 ? 1 : (r > 0 ? 0 : r);
        areas_.assign(1, match_area{});
    } else if (r > 0 && request_.areas == area_need::every && !run.is_failure(r)) {
        area_failed = !collect_areas(*text, area);
    } else {
        areas_.assign(1, text->to_block(area));
    }
    text->close();
    return r;
}

line_step line_scanner::line(std::uint8_t* start, std::uint8_t* line_feed, bool in_place,
                             const std::uint8_t* candidate) {
    if (request_.number_lines) ++run.counts.lines_read;
    if (run.counts.selected >= request_.max_selected)
        return drain(context_.unselected(run, start, line_feed + 1, line_number()));
    // Where only the result is wanted, the prefilter's candidate may settle it: no matcher,
    // and no copy of a line of a mapped block.
    std::optional<matcher_line> text;  // made when the matcher runs
    bool area_failed = false;
    int r;
    if (goal_ == match_goal::any && candidate_settles(prefilter_, start, candidate, line_feed)) {
        r = request_.invert ? 0 : 1;
    } else {
        r = match(text, start, line_feed, in_place, area_failed);
    }
    if (run.is_failure(r) && !area_failed) return run.fail(scan_failure::matcher);
    if ((r > 0) != request_.invert) run.outcome.matched = true;
    if (r == 0) {
        if (request_.report_passed) return run.pass(start, line_feed + 1, line_number());
        if (context_.on()) return context_.unselected(run, start, line_feed + 1, line_number());
        return line_step::next;
    }
    std::span<const match_area> areas;
    if (request_.areas != area_need::none) areas = areas_;
    if (select(found_line{start, line_feed + 1, line_number(), areas}) == line_step::stop)
        return line_step::stop;
    if (area_failed) return run.fail(scan_failure::matcher);
    return run.counts.selected >= request_.max_selected ? drain(line_step::next) : line_step::next;
}

// The first area and the ones after it, each searched from the end of the one before (a
// character on after an empty one), in the matcher's text.
bool line_scanner::collect_areas(const matcher_line& text, match_area first) {
    const std::uint8_t* const end = text.text_end();
    areas_.clear();
    match_area area = first;
    for (;;) {
        areas_.push_back(text.to_block(area));
        const std::uint8_t* from = area.pos + area.len;
        if (area.len == 0) {
            if (area.pos >= end) return true;
            from += is_lead_byte(area.pos[0]) && area.pos + 1 != end ? 2 : 1;
        }
        if (from > end) return true;
        const int r = evaluate_chain(ctx_, from, text.text(), end, area, match_goal::area);
        if (run.is_failure(r)) return false;
        if (r == 0) return true;
    }
}

// Lines the prefilter passed over: not selected, or under inversion all selected. After a
// matcher failure in the run none is selected or passed on: they fail as the next line that
// reached the matcher would.
line_step line_scanner::skipped(std::uint8_t* from, std::uint8_t* to) {
    const bool reported = request_.invert || request_.report_passed;
    if (reported && ctx_.engine.re_error != 0) return run.fail(scan_failure::matcher);
    const std::uint64_t first_number = line_number() + 1;
    const bool counted = request_.number_lines || request_.invert;
    const std::uint64_t lines = counted ? count_line_feeds(from, to) : 0;
    if (request_.number_lines) run.counts.lines_read += lines;
    if (run.counts.selected >= request_.max_selected)
        return drain(context_.unselected_lines(run, from, to, first_number, lines));
    if (request_.invert) {
        if (context_.on() && context_.before_selection(run) == line_step::stop)
            return line_step::stop;
        context_.after_selection();
        if (run.counts.selected + lines <= request_.max_selected)
            return run.select_lines(from, to, first_number, lines);
        // The limit falls inside the run: its lines up to the limit are selected one by one.
        return select_up_to_limit(from, to, first_number);
    }
    if (request_.report_passed) return run.pass(from, to, first_number);
    if (context_.on()) return context_.unselected_lines(run, from, to, first_number, lines);
    return line_step::next;
}

// Under inversion, a run of lines the prefilter passed over in which the limit of selections
// falls: the lines up to it are selected, then the context owed after the last.
line_step line_scanner::select_up_to_limit(std::uint8_t* from, std::uint8_t* to,
                                           std::uint64_t first_number) {
    for (std::uint64_t number = first_number; from < to; ++number) {
        std::uint8_t* line_feed = next_line_feed(from, to);
        if (run.counts.selected >= request_.max_selected)
            return drain(
                context_.unselected_lines(run, from, to, number, count_line_feeds(from, to)));
        if (run.select_lines(from, line_feed + 1, number, 1) == line_step::stop)
            return line_step::stop;
        context_.after_selection();
        from = line_feed + 1;
    }
    return line_step::next;
}

}  // namespace

scan_outcome scan_lines(scan_context& ctx, int handle, const input_part& part) {
    ctx.finder.completes_cut_literals = false;
    line_prefilter prefilter;
    plan_prefilter(ctx, prefilter);
    candidate_table candidates = prefilter_candidates(ctx.finder, prefilter);
    line_scanner scanner(ctx, prefilter);
    const walk_outcome walked =
        walk_input(ctx, handle, part, prefilter.count != 0 ? &candidates : nullptr, scanner);
    return scanner.run.end_input(walked);
}

}  // namespace sjgrep
