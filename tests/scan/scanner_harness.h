// Runs scan_lines or scan_blocks in this process on given inputs, with the request built as the
// driver builds it and the program's printer writing into memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/config.h"
#include "cli/driver.h"
#include "scan/scan.h"

namespace sjgrep::test {

struct scanner_setup {
    std::vector<std::string> exprs;          // entry 0 first
    std::vector<int> or_joined;              // indexes of later entries that are OR-joined
    std::function<void(run_config&)> flags;  // settings beyond the defaults
    // The name that headers and tags carry; null for an input without one (no name in tags).
    const char* input_name = nullptr;
    const char* replacement = nullptr;  // with substitute
    bool use_literals = true;  // false: no literals and no prefilter (every line is matched)
    int word_mode = 0;
    bool colour = false;  // the printer colours, and the scanner marks every area of a line
    // The most bytes the matcher's stack or visited set may take: a small one makes a line that
    // needs more fail as when memory runs out.
    std::size_t matcher_bytes = static_cast<std::size_t>(-1);
    // Every input is searched in the system's mapping of it, in blocks of this many bytes (0:
    // inputs are read, as small files are).
    std::size_t mapped_window = 0;
};

struct scanner_result {
    std::string out;
    std::string err;  // the printer's bytes, without the CR that text mode puts before a LF
    scan_outcome outcome;
    // The bytes that the matcher's walks telling where characters start stepped over.
    std::size_t boundary_steps = 0;
};

enum class scanner { lines, blocks };

// A search made ready as the driver makes it: the configuration, the compiled request and its
// plan, the engine and the prefilter state, for scans with any sink.
struct prepared_search {
    std::unique_ptr<run_config> config = std::make_unique<run_config>();
    std::unique_ptr<scan_request> request = std::make_unique<scan_request>();
    std::unique_ptr<regex_engine> engine = std::make_unique<regex_engine>();
    literal_search finder;
    search_plan plan;
    std::vector<std::string> texts;  // the expressions' texts, which the compiler rewrites
};

// Compiles the setup's expressions and settles the plan through the driver's own functions.
void prepare_search(const scanner_setup& setup, prepared_search& search);

// A file that holds `contents`, open for reading from its start; it has no name left.
int temp_file(const std::string& contents);

// One scan of `input` per element of `inputs`, with one request and one engine (so that state
// carried between inputs, such as re_error, shows).
std::vector<scanner_result> run_scanner(scanner which, const scanner_setup& setup,
                                        const std::vector<std::string>& inputs);

inline scanner_result run_scanner(scanner which, const scanner_setup& setup,
                                  const std::string& input) {
    return run_scanner(which, setup, std::vector<std::string>{input}).front();
}

}  // namespace sjgrep::test
