// Runs scan_lines or scan_blocks in this process on a given input, with expressions compiled
// as the driver compiles them, and captures what they write to standard output and error.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "scan/scan.h"

namespace sjgrep::test {

struct scanner_setup {
    std::vector<std::string> exprs;          // entry 0 first
    std::vector<int> or_joined;              // indexes of later entries that are OR-joined
    std::function<void(run_config&)> flags;  // settings beyond the defaults
    std::string name_prefix;
    const char* replacement = nullptr;  // with substitute
    bool use_literals = true;  // false: literal_count 0 and no prefilter (every line is matched)
    int word_mode = 0;
    // The most bytes the matcher's stack or visited set may take: a small one makes a line that
    // needs more fail as when memory runs out.
    std::size_t matcher_bytes = static_cast<std::size_t>(-1);
};

struct scanner_result {
    std::string out;
    std::string err;
    scan_outcome outcome;
};

enum class scanner { lines, blocks };

// One scan of `input` per element of `inputs`, on one set of compiled expressions (so that
// state carried between inputs, such as re_error, shows).
std::vector<scanner_result> run_scanner(scanner which, const scanner_setup& setup,
                                        const std::vector<std::string>& inputs);

inline scanner_result run_scanner(scanner which, const scanner_setup& setup,
                                  const std::string& input) {
    return run_scanner(which, setup, std::vector<std::string>{input}).front();
}

}  // namespace sjgrep::test
