// Between the scanners and the sink of a run that reads inputs in other encodings: the scanners
// see each input's text converted to CP932, and this sink passes on what they find in the
// input's own bytes. A line maps to its source line by its place among the block's lines
// (converted_lines); a match area maps by its place in characters, as each character of the
// source is one character of the converted text.
#pragma once

#include <vector>

#include "scan/sink.h"
#include "scan/text_reader.h"

namespace sjgrep {

class converted_sink final : public scan_sink {
  public:
    converted_sink(scan_sink& next, converted_lines& lines) : next_(next), lines_(lines) {}

    sink_step selected(const found_line& line) override;
    sink_step selected_lines(const std::uint8_t* from, const std::uint8_t* to,
                             std::uint64_t first_number) override;
    sink_step passed(const std::uint8_t* from, const std::uint8_t* to,
                     std::uint64_t first_number) override;
    sink_step failure(scan_failure why, int error) override {
        tell_form();
        return next_.failure(why, error);
    }
    void end_input(const input_counts& counts) override {
        tell_form();
        next_.end_input(counts);
        told_ = false;
    }
    bool end_of_block() override {
        tell_form();
        return next_.end_of_block();
    }
    bool before_wait() override {
        tell_form();
        return next_.before_wait();
    }

  private:
    // The input's form goes to the next sink once, before anything else of the input.
    void tell_form() {
        if (told_) return;
        told_ = true;
        next_.input_form(lines_.form);
    }
    bool converted() const { return lines_.form.encoding != text_encoding::sjis; }

    scan_sink& next_;
    converted_lines& lines_;
    bool told_ = false;
    std::vector<match_area> areas_;  // a selected line's areas in its source
};

}  // namespace sjgrep
