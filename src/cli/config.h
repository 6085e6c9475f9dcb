// The run configuration that the command line sets.
//
// Flags are 16-bit integers holding 0 or 1, with their start-up values as defaults. The
// switches of matching (word_mode, longest_match) are passed to each compile and match; those
// that hold for every expression of the run (dot_excludes_crlf, no_anchor) live in
// regex_engine; fold_case, which the literal prefilter reads, lives in literal_search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "regex/layout.h"
#include "regex/match.h"

namespace sjgrep {

constexpr int max_expressions = 100;
constexpr std::size_t pattern_buffer_size = 1000;

struct expr_entry {
    char* text = nullptr;         // NUL-terminated; lives in argv or in pattern_buffer
    std::int16_t and_marker = 0;  // 1 AND-joined, 0 OR-joined (meaningless for entry 0)
    compiled_expr compiled;       // null before compilation
};

struct run_config {
    std::int16_t show_name = 1;         // header "File name:" before a file's first output
    std::int16_t echo_exprs = 0;        // -R
    std::int16_t tag_format = 0;        // -t, -n
    std::int16_t count_only = 0;        // -c
    std::int16_t invert = 0;            // -v
    std::int16_t list_only = 0;         // -l
    std::int16_t area_only = 0;         // -m
    std::int16_t substitute = 0;        // -s, -r
    std::int16_t and_mode = 0;          // while reading options: marker of later -e/-f terms
    std::int16_t global = 0;            // -g
    std::int16_t auto_print = 1;        // cleared by -n
    const char* equiv_table = nullptr;  // null, case_table (-i) or fuzzy_table (-z, -Z)
    std::int16_t pipe_translate = 0;    // -p
    // -w sets word_mode (whole-word matching of the first and OR-joined terms) and clears
    // longest_match; the scanners set the goal of each call.
    match_options matching;

    expr_entry expr_table[max_expressions];
    std::int16_t expr_count = 0;

    std::vector<char*> file_list;  // every file named, in command-line order

    char pattern_buffer[pattern_buffer_size] = {};
    std::size_t pattern_used = 0;  // next free byte of pattern_buffer

    std::string program_name;  // base name for the usage line
};

}  // namespace sjgrep
