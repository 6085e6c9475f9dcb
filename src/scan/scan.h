// The two scanners: each searches one open input for what the request asks and passes what it
// selects to the sink.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "regex/engine.h"
#include "scan/block_reader.h"
#include "scan/literal_search.h"
#include "scan/request.h"
#include "scan/sink.h"
#include "scan/text_reader.h"

namespace sjgrep {

// What one scanned input gave the run's exit status.
struct scan_outcome {
    bool selected = false;    // some line was selected
    bool matched = false;     // the chain matched some line (under -v, one that was not selected)
    bool failed = false;      // the input ended with a failure message
    bool unwritable = false;  // output could no longer be written: the search ends
    // Under tags, the lines of the input that were read (all of them unless it ended early).
    std::uint64_t lines_read = 0;
    bool binary = false;  // passed over for a NUL byte in its first block (skip_binary)
};

// The expressions of a chain that the needles found on a line name, each once, in the order
// first named.
class entry_marks {
  public:
    // Starts a line of a chain of `entries` expressions, with none marked.
    void begin(std::size_t entries) {
        if (seen_.size() < entries) seen_.resize(entries, 0);
        marked_.clear();
        if (++line_ != 0) return;
        std::fill(seen_.begin(), seen_.end(), 0);
        line_ = 1;
    }
    // Marks an entry; false when it was marked already.
    bool mark(std::uint32_t entry) {
        if (seen_[entry] == line_) return false;
        seen_[entry] = line_;
        marked_.push_back(entry);
        return true;
    }
    const std::vector<std::uint32_t>& marked() const { return marked_; }

  private:
    std::vector<std::uint32_t> seen_;  // per entry, the line that last marked it
    std::vector<std::uint32_t> marked_;
    std::uint32_t line_ = 0;
};

// Memory the scanners reuse from one input to the next, so that an input costs no allocation of
// its own: the block reader's storage, the copy of a line that the matcher reads when its
// block may not be written, and the marks of a chain's needles. One per thread that scans.
struct scan_buffers {
    byte_storage block;
    conversion_buffers conversion;  // for inputs read in another encoding
    std::vector<std::uint8_t> line;
    entry_marks marks;
};

// Everything a scanner reads or keeps between inputs.
struct scan_context {
    const scan_request& request;
    regex_engine& engine;
    literal_search& finder;
    scan_sink& sink;
    scan_buffers& buffers;
};

// What a scanner can find and report, so that a run's plan chooses the scanner from what its
// request asks (choose_scanner).
struct scanner_abilities {
    bool inverts = false;          // selects the lines that do not match
    bool finds_areas = false;      // reports match areas
    bool numbers_lines = false;    // reports line numbers
    bool passes_lines = false;     // reports the lines not selected
    bool finds_context = false;    // reports the lines around a selection
    bool joins_or = false;         // runs chains with OR-joined entries
    bool needs_prefilter = false;  // is faster only where a prefilter passes lines over
};

extern const scanner_abilities line_scanner_abilities;
extern const scanner_abilities block_scanner_abilities;

// Whether a scanner can do all that the request asks; `prefiltered`: a prefilter can pass
// lines over.
inline bool can_serve(const scanner_abilities& scanner, const scan_request& request,
                      bool prefiltered) {
    return (scanner.inverts || !request.invert) &&
           (scanner.finds_areas || request.areas == area_need::none) &&
           (scanner.numbers_lines || !request.number_lines) &&
           (scanner.passes_lines || !request.report_passed) &&
           (scanner.finds_context || (request.context_before == 0 && request.context_after == 0)) &&
           (scanner.joins_or || request.all_and_joined) &&
           (prefiltered || !scanner.needs_prefilter);
}

// Line by line: every finding a request can ask for (inversion, areas, line numbers, the lines
// not selected, any chain).
scan_outcome scan_lines(scan_context& ctx, int handle, const input_part& part = {});

// Block at a time through the prefilter: selected lines without numbers or areas, for chains
// whose entries are all AND-joined (block_scanner_abilities).
scan_outcome scan_blocks(scan_context& ctx, int handle, const input_part& part = {});

}  // namespace sjgrep
