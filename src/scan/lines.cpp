// The line-mode scanner: every output form that works on single lines.
//
// Each examined line has its line feed replaced by a 0 byte while the chain runs on it. A
// selected line yields, by the first mode that is on: nothing but a count (-c; under -c -g -m
// every area is counted too), its matching area (-m), the line with its match replaced (-s),
// or the line itself; with -t or -n a tag goes first, and with headers the header before the
// input's first selected line. Under -g the line is searched again from the end of the match
// for -m, -s and -c -g -m, with a tag before each further area. In substitution mode
// unselected lines are passed on as they are (unless -n), and under -g the rest of the line
// after the last replacement. What is selected goes to the sink, which gives it its form.
//
// With the prefilter (prefilter.h) only the lines that hold one of its needles reach the
// matcher; the lines in between are counted for the tags and, in substitution mode, copied
// unchanged, or under inversion passed on as selected lines. Where only the result is wanted, a
// candidate of a plain-string expression on a character boundary settles its line alone.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "common/sjis.h"
#include "scan/chain.h"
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
          marks_areas_(request_.mark_areas && !request_.count_only && !request_.area_only &&
                       !request_.substitute && !request_.invert),
          goal_(request_.area_only || request_.substitute || marks_areas_ ? match_goal::area
                                                                          : match_goal::any) {}

    scan_run run;

    // Lines the prefilter passed over: not selected, or under inversion all selected. After a
    // matcher failure in the run none is selected or copied: they fail as the next line that
    // reached the matcher would.
    line_step skipped(std::uint8_t* from, std::uint8_t* to) {
        const bool written = request_.invert || (request_.substitute && request_.auto_print);
        if (written && ctx_.engine.re_error != 0) return run.fail(scan_failure::matcher);
        if (request_.invert) return select_skipped(from, to);
        if (request_.tag_format) line_number_ += count_line_feeds(from, to);
        if (request_.substitute && request_.auto_print) run.sink.text(from, to);
        return line_step::next;
    }
    line_step line(std::uint8_t* start, std::uint8_t* line_feed, bool in_place,
                   const std::uint8_t* candidate);
    bool end_of_block() { return run.end_of_block(); }

    void write_counts() { run.write_counts(selected_lines_, areas_); }
    std::uint64_t lines_read() const { return line_number_; }

  private:
    int evaluate(const std::uint8_t* search_start, const std::uint8_t* start, match_area& area);
    // The chain's result on the line from search_start, its area a place in the line; `text`,
    // the matcher's copy or view of the line, is made on the first call.
    int match(std::optional<matcher_line>& text, std::uint8_t* start, std::uint8_t* line_feed,
              bool in_place, const std::uint8_t* search_start, match_area& area);
    line_step select_skipped(std::uint8_t* from, std::uint8_t* to);
    // The output of a selection, after the tag or header; sets `again` when the line is to be
    // searched again from the end of the area.
    line_step select(std::uint8_t* start, std::uint8_t* line_feed, const std::uint8_t* search_start,
                     const match_area& area, bool& again);
    // Writes the output for one selection; sets `again` when the line is to be searched again.
    line_step write_selection(std::uint8_t* start, std::uint8_t* line_feed,
                              const std::uint8_t* search_start, const match_area& area,
                              bool& again);

    const scan_request& request_;
    scan_context& ctx_;
    const line_prefilter& prefilter_;
    // Every match area of the line, from left to right, while the request marks them.
    void collect_areas(const matcher_line& text, const std::uint8_t* end, match_area first);

    // The areas are marked in the lines that are written whole: not under -c, -m, -s or -v,
    // whose output holds no marks (and under -g each area would collect all those after it).
    const bool marks_areas_;
    const match_goal goal_;  // areas are written under -m and -s, or marked; else the result
    std::vector<match_area> marked_;  // the areas of the line being selected, when marked
    std::uint64_t line_number_ = 0;   // kept only while tags are written
    std::uint64_t selected_lines_ = 0;
    std::uint64_t areas_ = 0;
};

int line_scanner::evaluate(const std::uint8_t* search_start, const std::uint8_t* start,
                           match_area& area) {
    int r = evaluate_chain(ctx_, search_start, start, area, goal_);
    if (request_.invert) r = r == 0 ? 1 : (r > 0 ? 0 : r);
    return r;
}

int line_scanner::match(std::optional<matcher_line>& text, std::uint8_t* start,
                        std::uint8_t* line_feed, bool in_place, const std::uint8_t* search_start,
                        match_area& area) {
    if (!text) text.emplace(start, line_feed, in_place ? nullptr : &ctx_.buffers.line);
    text->open();
    const int r = evaluate(text->to_text(search_start), text->text(), area);
    if (r > 0 && marks_areas_) collect_areas(*text, text->to_text(line_feed), area);
    text->close();
    area = text->to_block(area);
    return r;
}

line_step line_scanner::line(std::uint8_t* start, std::uint8_t* line_feed, bool in_place,
                             const std::uint8_t* candidate) {
    ++line_number_;
    // Where only the result is wanted, the prefilter's candidate may settle it: no matcher,
    // and no copy of a line of a mapped block.
    const bool settled =
        goal_ == match_goal::any && candidate_settles(prefilter_, start, candidate, line_feed);
    std::optional<matcher_line> text;  // made when the matcher runs
    const std::uint8_t* search_start = start;
    for (;;) {
        match_area area;
        const int r = settled ? (request_.invert ? 0 : 1)
                              : match(text, start, line_feed, in_place, search_start, area);
        if (run.is_failure(r)) return run.fail(scan_failure::matcher);
        if (r == 0) {
            // In substitution mode the rest of the line goes out unchanged; without -n also
            // a line in which nothing was replaced.
            if (request_.substitute && (request_.auto_print || search_start != start))
                run.sink.text(search_start, line_feed + 1);
            return run.line_done();
        }
        bool again = false;
        if (select(start, line_feed, search_start, area, again) == line_step::stop)
            return line_step::stop;
        if (!again) return run.line_done();
        if (run.line_done() == line_step::stop) return line_step::stop;
        search_start = area.pos + area.len;
    }
}

// The first area and the ones after it, each searched from the end of the one before (a
// character on after an empty one, which is not marked), in the matcher's text up to its 0 byte
// at `end`; the areas are kept as places in the line. A failure ends the search for areas; the
// next line reaches the matcher and fails there.
void line_scanner::collect_areas(const matcher_line& text, const std::uint8_t* end,
                                 match_area first) {
    marked_.clear();
    match_area area = first;
    for (;;) {
        const std::uint8_t* from = area.pos + area.len;
        if (area.len != 0) {
            marked_.push_back(text.to_block(area));
        } else {
            if (area.pos >= end) return;
            from += is_lead_byte(area.pos[0]) && area.pos[1] != 0 ? 2 : 1;
        }
        if (from > end || evaluate_chain(ctx_, from, text.text(), area, match_goal::area) <= 0)
            return;
    }
}

line_step line_scanner::select(std::uint8_t* start, std::uint8_t* line_feed,
                               const std::uint8_t* search_start, const match_area& area,
                               bool& again) {
    if (search_start == start) ++selected_lines_;
    run.outcome.selected = true;
    if (request_.tag_format && !request_.substitute) {
        run.sink.tag(line_number_);
    } else if (run.header_before_selection() == line_step::stop) {
        return line_step::stop;
    }
    return write_selection(start, line_feed, search_start, area, again);
}

// Under inversion every line the prefilter passed over is selected, with an empty area: it
// gets the output of any selected line. Plain lines and counts take the span as a whole.
line_step line_scanner::select_skipped(std::uint8_t* from, std::uint8_t* to) {
    const bool counts_areas = request_.count_only && request_.global && request_.area_only;
    const bool whole_span =
        !request_.tag_format && (request_.count_only ? !counts_areas : !request_.area_only);
    if (whole_span) {
        selected_lines_ += count_line_feeds(from, to);
        run.outcome.selected = true;
        if (run.header_before_selection() == line_step::stop) return line_step::stop;
        if (!request_.count_only) run.sink.lines(from, to);
        return run.line_done();
    }
    for (std::uint8_t* start = from; start < to;) {
        std::uint8_t* line_feed = next_line_feed(start, to);
        ++line_number_;
        bool again = false;  // an empty area is never searched again
        if (select(start, line_feed, start, match_area{}, again) == line_step::stop)
            return line_step::stop;
        if (run.line_done() == line_step::stop) return line_step::stop;
        start = line_feed + 1;
    }
    return line_step::next;
}

line_step line_scanner::write_selection(std::uint8_t* start, std::uint8_t* line_feed,
                                        const std::uint8_t* search_start, const match_area& area,
                                        bool& again) {
    const bool each_area = request_.global;
    if (request_.count_only) {
        if (!(request_.global && request_.area_only)) return line_step::next;
        if (area.len == 0) return run.fail(scan_failure::null_string);
        ++areas_;
        again = true;
    } else if (request_.area_only) {
        if (area.len == 0) return run.fail(scan_failure::null_string);
        run.sink.area(area.pos, area.pos + area.len);
        again = each_area;
    } else if (request_.substitute) {
        if (area.len == 0) return run.fail(scan_failure::null_string);
        run.sink.text(search_start, area.pos);
        run.sink.replacement();
        if (!each_area) run.sink.text(area.pos + area.len, line_feed + 1);
        again = each_area;
    } else if (request_.mark_areas) {
        run.sink.line(start, line_feed + 1, marked_);
    } else {
        run.sink.line(start, line_feed + 1, std::span<const match_area>(&area, 1));
    }
    return line_step::next;
}

}  // namespace

scan_outcome scan_lines(scan_context& ctx, int handle, const input_part& part) {
    ctx.finder.skip_search_on = false;
    line_prefilter prefilter;
    plan_prefilter(ctx, prefilter);
    candidate_table candidates = prefilter_candidates(ctx.finder, prefilter);
    line_scanner scanner(ctx, prefilter);
    const input_end end = walk_input(handle, part, ctx.buffers.block, ctx.request.mapping,
                                     prefilter.count != 0 ? &candidates : nullptr, scanner);
    if (end == input_end::binary) return scan_outcome{.binary = true};
    if (ctx.request.count_only) scanner.write_counts();
    scanner.run.outcome.lines_read = scanner.lines_read();
    return scanner.run.outcome;
}

}  // namespace sjgrep
