// The run configuration that the command line sets.
//
// Flags are bools with their start-up values as defaults. The
// switches of matching (word_mode, longest_match) are passed to each compile and match; those
// that hold for every expression of the run (dot_excludes_crlf, has_line_anchor) live in
// regex_engine; fold_case, which the literal prefilter reads, lives in literal_search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_encodings.h"
#include "regex/match.h"
#include "regex/record.h"
#include "scan/block_reader.h"

namespace sjgrep {

// Where an expression's text was given: as an argument, or as a line of a pattern file (its
// first line told apart, since under -u a byte-order mark there is dropped).
enum class expr_source { argument, file_first_line, file_line };

struct expr_entry {
    // Lives in argv, in pattern_texts or in converted_texts, with a NUL after it. A line of a
    // pattern file may hold 0 bytes, which are characters of the expression: `length` counts
    // them in.
    char* text = nullptr;
    std::size_t length = 0;
    bool and_marker = false;  // AND-joined, else OR-joined (meaningless for entry 0)
    expr_source source = expr_source::argument;
    compiled_expr compiled;  // null before compilation

    std::string_view view() const { return {text, length}; }
    void set_text(std::string& kept) {
        text = kept.data();
        length = kept.size();
    }
};

// When output is to be coloured (--color): never, always, or when it goes to a terminal.
enum class color_choice { never, always, automatic };

// One --include (include) or --exclude glob, matched against the base name of a file.
struct name_filter {
    const char* glob = nullptr;
    bool include = false;
};

struct run_config {
    bool show_name = true;                // header "File name:" before a file's first output
    bool echo_exprs = false;              // -R
    bool tag_format = false;              // -t, -n
    bool count_only = false;              // -c
    bool invert = false;                  // -v
    bool list_only = false;               // -l
    bool area_only = false;               // -m
    bool substitute = false;              // -s, -r
    bool later_terms_and_joined = false;  // -a, cleared by -o: later -e/-f terms are AND-joined
    bool global = false;                  // -g
    bool auto_print = true;               // cleared by -n
    std::uint32_t context_before = 0;     // -B, -C: lines before each selection
    std::uint32_t context_after = 0;      // -A, -C: lines after each selection
    bool context_given = false;           // -A, -B or -C, 0 too: groups are set apart by "--"
    bool quiet = false;                   // -q: no output, the status only
    bool list_unselected = false;         // -L: the names of inputs without a selection
    bool names_forced = false;            // -H: a name even for a single input
    bool whole_line = false;              // -x: an expression must match the whole line
    bool fixed_strings = false;           // -F: no character of an expression is special
    bool file_messages_hidden = false;    // -s in grep style: no message about missing files
    // -m N in grep style: the most lines selected per input (0: none, which reads nothing).
    std::uint64_t max_selected = UINT64_MAX;
    const char* replacement_text = nullptr;  // --replace=TEXT
    bool line_buffered = false;              // --line-buffered
    const char* equiv_table = nullptr;       // null, case_table (-i) or fuzzy_table (-z, -Z)
    bool pipe_translate = false;             // -p
    bool utf8 = false;                       // -u, --utf8: typed text and output in UTF-8
    // --encoding: the encoding of the inputs and of the pattern files, or each one's own.
    encoding_choice encoding = encoding_choice::sjis;
    bool list_encodings = false;  // --debug-encoding: each input's encoding on standard error
    color_choice color = color_choice::never;  // --color, --colour
    bool grep_style = false;                   // --grep-style: output and messages as grep's
    bool names_hidden = false;                 // -h (cleared by -l): in grep style, no "name:"
    bool null_names = false;                   // --null: a NUL byte after each name of -l
    // The walk of directories (--recursive) and what it searches.
    bool recursive = false;      // --recursive: named directories (or ".") are walked
    bool follow_links = false;   // --follow: symbolic links met in a walk are followed
    bool search_binary = false;  // --binary: files of a walk that hold a NUL are searched too
    int max_depth = -1;          // --max-depth: levels entered below a named directory; -1 all
    bool skip_hidden = false;    // --no-hidden: a walk passes over names starting with '.'
    bool gitignore = false;      // --gitignore: a walk passes over what git ignores, and .git

    std::vector<name_filter> file_filters;  // --include, --exclude in command-line order
    std::vector<const char*> dir_excludes;  // --exclude-dir
    // -j, --threads: the threads that search files; 0 leaves it to default_threads.
    int threads = 0;
    bool names_dot = false;        // no file was named: the walk of "." names files without "./"
    bool walks_directory = false;  // a named directory is walked (names then prefix lines)
    // Standard input as one part of a larger file, for a front end that searches the parts of
    // a file on several machines and writes what they give in order: the name it goes by
    // (--label), the lines of the file before it (--line-offset), the lines of it that are
    // written, numbered as in the file (--write-lines; the others are searched only for the
    // context and the group separators of these), whether a group of context lines was
    // written before it (--groups-before), and how the line before it ended
    // (--line-end-before).
    const char* stdin_label = nullptr;
    std::uint64_t line_offset = 0;
    std::uint64_t written_first = 0;
    std::uint64_t written_last = UINT64_MAX;
    bool groups_before = false;
    line_end line_end_before = line_end::none;
    // -w sets word_mode (whole-word matching of the first and OR-joined terms) and clears
    // longest_match; the scanners set the goal of each call.
    match_options matching;

    // Every expression in command-line order; memory is its only bound.
    std::vector<expr_entry> expr_table;

    std::vector<char*> file_list;  // every file named, in command-line order

    // The text of each pattern file loaded, whole, each line's line feed replaced by a 0 byte
    // (the last line ends at the string's own); the expression table points into them.
    std::deque<std::string> pattern_texts;

    std::string program_name;  // base name for the usage line
    // Under -u, the CP932 forms of the expressions and the replacement typed in UTF-8; the
    // expression table and the file list point into them.
    std::deque<std::string> converted_texts;
};

}  // namespace sjgrep
