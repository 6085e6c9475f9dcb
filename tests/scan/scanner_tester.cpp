// The paths of a search and the sink that records what each found.
#include "scanner_tester.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "cli/file_search.h"
#include "cli/part_search.h"
#include "support/memory_channel.h"

namespace sjgrep::test {
namespace {

// A value outside the listed cases falls through to "?", so the record still gets an F line that
// can be compared.
const char* failure_name(scan_failure why) {
    switch (why) {
        case scan_failure::matcher:
            return "matcher";
        case scan_failure::null_string:
            return "null_string";
        case scan_failure::read_error:
            return "read_error";
        case scan_failure::changed:
            return "changed";
        case scan_failure::no_memory:
            return "no_memory";
    }
    return "?";
}

// Records the findings. Under context the lines reported around the selections differ from
// path to path (each block's last lines are reported at its end): the recorder keeps what it
// gets by line number and records, at the end of the input, the selected lines and the lines
// reported within the context of one, each once, in order.
class finding_recorder final : public scan_sink {
  public:
    // Lines are held back only when context is asked for and passed lines are not all reported.
    // Otherwise each line goes straight into text in the order it arrives. The request is kept by
    // reference, so it must outlive the recorder.
    explicit finding_recorder(const scan_request& request)
        : request_(request),
          context_(!request.report_passed &&
                   (request.context_before != 0 || request.context_after != 0)) {}

    sink_step selected(const found_line& line) override {
        // The counter moves only when the request wants the first selection alone. From the second
        // call on the line is dropped before anything is recorded, and batches from
        // selected_lines() are held to the same limit because they come through here too.
        if (request_.first_selection_only && selections_++ > 0) return sink_step::next;
        if (context_) selected_numbers_.push_back(line.number);
        // Where the areas are all that is written of a line, a part keeps only them: the
        // record holds their text.
        if (request_.areas_alone) {
            add_line('S', line.start, line.start, line.number);
            for (const match_area& a : line.areas)
                line_ += "[" + std::string(reinterpret_cast<const char*>(a.pos), a.len) + "]";
            end_line(line.number);
            return sink_step::next;
        }
        add_line('S', line.start, line.end, line.number);
        for (const match_area& a : line.areas) {
            if (a.len == 0) {
                line_ += " []";
            } else {
                // In the line "xabc" an area covering "ab" is written as " [1,2]": one byte in,
                // two bytes long.
                line_ +=
                    " [" + std::to_string(a.pos - line.start) + "," + std::to_string(a.len) + "]";
            }
        }
        end_line(line.number);
        return sink_step::next;
    }
    // Splits the run and hands each line to selected(), so a batch leaves the same record as
    // single calls. When the request needs areas, each line carries one value-initialized area.
    // The span points at a local, which is enough because selected() uses it before returning.
    sink_step selected_lines(const std::uint8_t* from, const std::uint8_t* to,
                             std::uint64_t first_number) override {
        const match_area none{};
        const std::size_t areas = request_.areas == area_need::none ? 0 : 1;
        for_each_line(
            from, to, first_number,
            [&](const std::uint8_t* start, const std::uint8_t* end, std::uint64_t n) {
                selected(found_line{start, end, n, std::span<const match_area>(&none, areas)});
            });
        return sink_step::next;
    }
    sink_step passed(const std::uint8_t* from, const std::uint8_t* to,
                     std::uint64_t first_number) override {
        for_each_line(from, to, first_number,
                      [&](const std::uint8_t* start, const std::uint8_t* end, std::uint64_t n) {
                          // A line already held under this number stays as it is, whether it was
                          // selected or was passed in an earlier report.
                          if (context_ && by_number_.count(n) != 0) return;
                          add_line('P', start, end, n);
                          end_line(n);
                      });
        return sink_step::next;
    }
    sink_step failure(scan_failure why, int) override {
        // Held lines must go out before the F line. This also empties the store, so a later
        // end_input() cannot write them a second time.
        record_context();
        text += std::string("F") + failure_name(why) + "\n";
        return sink_step::failed;
    }
    void end_input(const input_counts& counts) override {
        record_context();
        text += "E" + std::to_string(counts.selected) + "\n";
    }
    bool end_of_block() override { return true; }
    bool before_wait() override { return true; }

    std::string text;

  private:
    // Calls each with a line's start, its end and its number. The end lies past the line feed, or
    // at the end of the range for a last line without one: "a\nb" from number 4 gives "a\n" as 4
    // and "b" as 5. An empty range makes no call.
    template <class Each>
    static void for_each_line(const std::uint8_t* from, const std::uint8_t* to,
                              std::uint64_t first_number, Each each) {
        for (std::uint64_t n = first_number; from < to; ++n) {
            const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(to - from));
            const std::uint8_t* end = lf ? static_cast<const std::uint8_t*>(lf) + 1 : to;
            each(from, end, n);
            from = end;
        }
    }
    // Under context a line's record waits in by_number_ for the end of the input.
    void end_line(std::uint64_t number) {
        line_ += "\n";
        if (!context_) {
            // A selected line replaces whatever is held under its number, while a passed line only
            // fills an empty place, so the order of the two reports does not matter. The first
            // character is the kind because add_line() started from an empty line_.
            text += line_;
        } else if (line_.front() == 'S' || by_number_.count(number) == 0) {
            by_number_[number] = line_;
        }
        // add_line() appends, so without this the next record would begin with the text of this
        // one.
        line_.clear();
    }
    // The selected lines and the lines within the context of one.
    void record_context() {
        if (!context_) return;
        for (const auto& [number, line] : by_number_) {
            bool wanted = line.front() == 'S';
            for (const std::uint64_t s : selected_numbers_) {
                // With one line of context before and two after, a selection at 5 keeps 4, 6 and 7
                // and drops 3 and 8. The numbers are unsigned, so each comparison must come before
                // its subtraction to keep it from wrapping.
                wanted = wanted || (number < s && s - number <= request_.context_before) ||
                         (number > s && number - s <= request_.context_after);
            }
            if (wanted) text += line;
        }
        by_number_.clear();
        selected_numbers_.clear();
    }
    // Begins a record and stops at the line feed. The caller may add areas before end_line()
    // closes it.
    void add_line(char kind, const std::uint8_t* start, const std::uint8_t* end,
                  std::uint64_t number) {
        line_ += kind;
        if (request_.number_lines) line_ += std::to_string(number);
        line_ += ':';
        for (const std::uint8_t* p = start; p < end && *p != '\n'; ++p) {
            if (*p == '\r') {
                line_ += "\\r";
            } else {
                line_ += static_cast<char>(*p);
            }
        }
    }

    const scan_request& request_;
    const bool context_;
    std::uint64_t selections_ = 0;
    std::string line_;                                // the line being recorded
    std::map<std::uint64_t, std::string> by_number_;  // under context
    std::vector<std::uint64_t> selected_numbers_;
};

struct search_path {
    std::string label;
    scanner which = scanner::lines;
    bool prefilter = true;
    std::size_t window = 0;     // mapped in blocks of this size (0: read)
    std::size_t part_size = 0;  // cut into parts of about this size (0: whole)
};

// Prepares the search once just to learn whether the block scanner applies, which gives 36 paths
// with it and 18 without. The first is always the line scanner with the prefilter, reading the
// input whole; findings_of() relies on that order.
std::vector<search_path> every_path(const scanner_setup& setup) {
    std::vector<search_path> paths;
    prepared_search probe;
    prepare_search(setup, probe);
    const bool blocks =
        !probe.plan.line_scanner || can_serve(block_scanner_abilities, *probe.request, true);
    for (const scanner which : {scanner::lines, scanner::blocks}) {
        if (which == scanner::blocks && !blocks) continue;
        for (const bool prefilter : {true, false}) {
            for (const std::size_t window :
                 {std::size_t{0}, std::size_t{5}, std::size_t{1} << 20}) {
                for (const std::size_t part : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
                    // A full label reads "blocks, every line, mapped in 5, parts of 7"; a setting
                    // left at its default adds nothing.
                    std::string label = which == scanner::lines ? "lines" : "blocks";
                    label += prefilter ? "" : ", every line";
                    if (window != 0) label += ", mapped in " + std::to_string(window);
                    if (part != 0) label += ", parts of " + std::to_string(part);
                    paths.push_back(search_path{label, which, prefilter, window, part});
                }
            }
        }
    }
    return paths;
}

std::string run_path(const scanner_setup& setup, const search_path& path,
                     const std::string& input) {
    scanner_setup s = setup;
    // A path can turn literals off but not on, so a setup without them runs the same way under
    // both prefilter settings.
    s.use_literals = s.use_literals && path.prefilter;
    s.mapped_window = path.window;
    prepared_search search;
    prepare_search(s, search);
    finding_recorder recorder(*search.request);
    const int fd = temp_file(input);
    if (path.part_size == 0) {
        scan_buffers buffers;
        scan_context ctx{*search.request, *search.engine, search.finder, recorder, buffers};
        if (path.which == scanner::lines) {
            scan_lines(ctx, fd);
        } else {
            scan_blocks(ctx, fd);
        }
    } else {
        // The part search has to be given a printer and a channel, but the result is taken from
        // the recorder alone.
        memory_channel channel;
        printer unused(channel);
        const file_search_setup parts{*search.config,
                                      *search.request,
                                      *search.engine,
                                      search.finder,
                                      unused,
                                      search.plan.format,
                                      {},
                                      channel,
                                      path.which == scanner::lines,
                                      3,
                                      0,
                                      path.part_size,
                                      {}};
        file_search_outcome outcome;
        // The mark goes into the findings so that a search that was not cut shows up as a mismatch
        // instead of passing for a tested path.
        if (!search_in_parts(parts, recorder, fd, input.size(), outcome))
            recorder.text += "(not cut into parts)";
    }
    ::close(fd);
    return recorder.text;
}

}  // namespace

void expect_every_path(const scanner_setup& setup, const std::string& input,
                       const std::string& findings, const std::string& what) {
    const char* filter = std::getenv("SJGREP_PATH_FILTER");
    for (const search_path& path : every_path(setup)) {
        // The filter matches any piece of a label: "lines" picks the line scanner's paths, "parts
        // of 7" those cut at that size. If no label holds it, nothing is compared.
        if (filter != nullptr && path.label.find(filter) == std::string::npos) continue;
        // EXPECT lets the loop go on after a mismatch, so one run names every path that differs.
        EXPECT_EQ(run_path(setup, path, input), findings) << what << " (" << path.label << ")";
    }
}

std::string findings_of(const scanner_setup& setup, const std::string& input) {
    // The list is never empty, since the line scanner's paths are added for every setup.
    return run_path(setup, every_path(setup).front(), input);
}

}  // namespace sjgrep::test
