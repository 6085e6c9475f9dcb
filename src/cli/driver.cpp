// The search driver: the whole run after the command line has been read. It settles the derived
// modes (substitution, AND/OR, line or block scanning), translates pipe characters, echoes the
// configuration on request, compiles every expression, prepares the prefilter literals and runs
// the chosen scanner over each named file, or over standard input when none is named.
//
// Bounds: the literals are copied out of the 250-byte literal area with every string checked to
// end inside it; file names and the name prefix have no fixed size.
#include "cli/driver.h"

#include <cstring>
#include <memory>
#include <string>

#include "cli/config.h"
#include "cli/options.h"
#include "common/io.h"
#include "common/sjis.h"
#include "equiv/equiv.h"
#include "equiv/word_table.h"
#include "regex/compile.h"
#include "regex/engine.h"
#include "scan/literal_search.h"
#include "scan/scan.h"

namespace sjgrep {
namespace {

constexpr int status_selected = 0;
constexpr int status_none = 1;
constexpr int status_error = 2;

constexpr std::size_t max_literals = 7;

// The run's state beyond the command line: what the scanners read, the scanner chosen, and
// what the exit status is made of.
struct driver_state {
    run_config config;
    regex_engine engine;
    search_state search;
    literal_search finder;
    const char* argv0 = nullptr;  // names the program in the usage text
    bool line_mode = false;
    bool error_written = false;
    bool selected = false;
};

// The replacement text is the first name of the file list. Returns false when the run stops.
bool set_up_substitution(driver_state& run) {
    run_config& config = run.config;
    if (config.file_list.empty()) {
        print_usage(config, run.argv0);
        return false;
    }
    run.search.replacement = config.file_list.front();
    config.file_list.erase(config.file_list.begin());
    config.area_only = 0;
    config.list_only = 0;
    config.show_name = 0;
    if (config.count_only || config.invert) {
        write_stderr("Error: conflicting options\r\n");
        return false;
    }
    run.search.replacement_len = std::strlen(run.search.replacement);
    return true;
}

// and_mode ends as 1 exactly when every expression after the first is AND-joined.
void settle_and_mode(run_config& config) {
    config.and_mode = 1;
    for (int i = 1; i < config.expr_count; ++i) {
        if (config.expr_table[i].and_marker == 0) config.and_mode = 0;
    }
}

// '!', '{' and '}' stand for '|', '<' and '>', which a DOS command line takes for pipes and
// redirection. Double-byte characters are stepped over whole, so their second byte never
// changes.
void translate_pipes(char* text) {
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p) {
        if (is_lead_byte(*p)) {
            if (p[1] == 0) break;
            ++p;
            continue;
        }
        if (*p == '!') *p = '|';
        if (*p == '{') *p = '<';
        if (*p == '}') *p = '>';
    }
}

void echo_configuration(const run_config& config) {
    for (int i = 0; i < config.expr_count; ++i) {
        std::string line = "Re= \"";
        line += config.expr_table[i].text;
        if (i > 0) line += config.expr_table[i].and_marker ? " (&)" : " (|)";
        line += "\"\r\n";
        write_handle(STDOUT_HANDLE, line.data(), line.size());
    }
    for (const char* name : config.file_list) {
        std::string line = std::string("File= \"") + name + "\"\r\n";
        write_handle(STDOUT_HANDLE, line.data(), line.size());
    }
}

// A full-width letter (Ａ..Ｚ, ａ..ｚ) as a double-byte character anywhere in the text.
bool holds_full_width_letter(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (!is_lead_byte(*p) || p[1] == 0) continue;
        unsigned code = (static_cast<unsigned>(p[0]) << 8) | p[1];
        if ((code >= 0x8260 && code <= 0x8279) || (code >= 0x8281 && code <= 0x829A)) return true;
        ++p;
    }
    return false;
}

// Copies the record's literals into the search state's own storage and points literal_list at
// them. A string that does not end inside the literal area ends the list there.
void take_literals(search_state& search, compiled_expr record) {
    std::memcpy(search.literal_text, record.literal_area(), record_layout::literal_area_size);
    search.literal_text[record_layout::literal_area_size] = '\0';
    std::int16_t found = record.literals_found();
    std::size_t wanted = found > 0 ? static_cast<std::size_t>(found) : 0;
    if (wanted > max_literals) wanted = max_literals;
    const char* const area_end = search.literal_text + record_layout::literal_area_size;
    const char* p = search.literal_text;
    std::int16_t count = 0;
    while (static_cast<std::size_t>(count) < wanted) {
        const void* nul = std::memchr(p, '\0', static_cast<std::size_t>(area_end - p));
        if (nul == nullptr) break;
        search.literal_list[count++] = p;
        p = static_cast<const char*>(nul) + 1;
    }
    search.literal_count = count;
}

// The prefilter literals come from the first expression. Under -i its rewritten text holds only
// bracket classes, which yield none, so the unrewritten text is compiled once more for them and
// that compile is given back at once. The prefilter folds ASCII case only, so a literal with a
// full-width letter (which -i matches in both forms) would throw out lines that match: then no
// literal is used.
bool prepare_literals(run_config& config, regex_engine& engine, search_state& search,
                      const literal_search& finder) {
    expr_entry& first = config.expr_table[0];
    if (!finder.fold_case) {
        take_literals(search, first.compiled);
        return true;
    }
    compiled_expr plain = compile_expr(engine, first.text, compile_options{config.matching.word_mode});
    if (!plain) return false;
    take_literals(search, plain);
    arena_release(engine, plain.base());
    for (int j = 0; j < search.literal_count; ++j) {
        if (holds_full_width_letter(search.literal_list[j])) search.literal_count = 0;
    }
    return true;
}

void build_name_prefix(driver_state& run, const char* name) {
    const run_config& config = run.config;
    if (config.show_name) {
        run.search.name_prefix = std::string("File ") + name + ":\r\n";
    } else if (config.tag_format) {
        run.search.name_prefix = config.auto_print ? std::string(name) + "  " : std::string();
    }
}

// Runs the chosen scanner on one open input. Returns false when output can no longer be
// written, which ends the search.
bool scan_input(driver_state& run, int handle) {
    scan_context ctx{run.config, run.search, run.engine, run.finder};
    scan_outcome outcome = run.line_mode ? scan_lines(ctx, handle) : scan_blocks(ctx, handle);
    run.selected = run.selected || outcome.selected;
    run.error_written = run.error_written || outcome.failed;
    return !write_failed();
}

void search_files(driver_state& run) {
    if (run.config.file_list.empty()) {
        scan_input(run, STDIN_HANDLE);
        return;
    }
    for (const char* name : run.config.file_list) {
        build_name_prefix(run, name);
        int handle = open_read(name);
        if (handle < 0) {
            write_stdout("--- No File ---\r\n");
            run.error_written = true;
            if (write_failed()) return;
            continue;
        }
        set_binary_mode(handle, true);
        bool writable = scan_input(run, handle);
        close_handle(handle);
        if (!writable) return;
    }
}

// Everything from the derived modes to the end of the search. Returns false when the run
// stopped with a usage or error text before searching.
bool run_search(driver_state& run) {
    run_config& config = run.config;
    set_binary_mode(STDIN_HANDLE, true);
    set_binary_mode(STDOUT_HANDLE, true);
    if (config.substitute && !set_up_substitution(run)) return false;
    if (config.file_list.empty()) {
        // Standard input has neither header nor tags.
        config.tag_format = 0;
        config.show_name = 0;
    }
    run.line_mode = config.tag_format || config.invert || config.area_only || config.substitute;
    settle_and_mode(config);
    if (!config.and_mode) run.line_mode = true;
    if (config.pipe_translate) {
        for (int i = 0; i < config.expr_count; ++i)
            translate_pipes(config.expr_table[i].text);
    }
    if (config.expr_count == 0) {
        print_usage(config, run.argv0);
        return false;
    }
    build_word_table(run.engine.word_table);
    if (config.echo_exprs) echo_configuration(config);
    if (write_failed()) return false;
    if (!compile_expressions(config, run.engine, run.search, run.finder)) {
        write_stderr("Re error\r\n");
        return false;
    }
    if (run.search.literal_count == 0 && !run.engine.no_anchor) run.line_mode = true;
    search_files(run);
    arena_release(run.engine, nullptr);
    return true;
}

}  // namespace

bool compile_expressions(run_config& config, regex_engine& engine, search_state& search,
                         literal_search& finder) {
    if (config.equiv_table == case_table) finder.fold_case = 1;
    // Room for every expression and, under -i, the second compile of the first one.
    if (engine.arena.arena_users == 0)
        engine.arena.arena_size = arena_size_for(static_cast<std::size_t>(config.expr_count) + 1);
    for (int i = 0; i < config.expr_count; ++i) {
        expr_entry& entry = config.expr_table[i];
        // The scanners match an AND-joined term after the first with word_mode off, so it is
        // compiled without word boundaries as well: -w affects the first expression only.
        const bool word_mode = config.matching.word_mode && !(i > 0 && entry.and_marker);
        entry.compiled =
            expand_and_compile(engine, entry.text, config.equiv_table, compile_options{word_mode});
        if (!entry.compiled) return false;
    }
    return config.expr_count > 0 && prepare_literals(config, engine, search, finder);
}

int run_sjgrep(int argc, char** argv) {
    auto run = std::make_unique<driver_state>();
    run->argv0 = argc > 0 ? argv[0] : nullptr;
    int status = status_none;
    if (parse_options(argc, argv, run->config, status)) {
        if (!run_search(*run)) run->error_written = true;
        status = run->error_written ? status_error : run->selected ? status_selected : status_none;
    }
    if (write_failed()) {
        write_stderr("Error: cannot write output\r\n");
        status = status_error;
    }
    return status;
}

}  // namespace sjgrep
