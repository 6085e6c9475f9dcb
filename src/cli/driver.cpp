// The search driver: the whole run after the command line has been read. It settles the derived
// modes (substitution, AND/OR, line or block scanning), translates pipe characters, echoes the
// configuration on request, compiles every expression, takes the prefilter literals and runs
// the chosen scanner over each named file, or over standard input when none is named.
//
// Bounds: file names and the name prefix have no fixed size.
#include "cli/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/config.h"
#include "cli/file_search.h"
#include "cli/options.h"
#include "cli/printer.h"
#include "common/encoding.h"
#include "common/io.h"
#include "common/sjis.h"
#include "equiv/equiv.h"
#include "equiv/word_table.h"
#include "regex/compile.h"
#include "regex/engine.h"
#include "scan/literal_search.h"
#include "scan/required_literals.h"
#include "scan/scan.h"

namespace sjgrep {
namespace {

constexpr int status_selected = 0;
constexpr int status_none = 1;
constexpr int status_error = 2;

// The run's state beyond the command line: what the scanners read, where their results go, the
// scanner chosen, and what the exit status is made of.
struct driver_state {
    run_config config;
    regex_engine engine;
    scan_request request;
    literal_search finder;
    explicit driver_state(output_channel& to, const run_tuning& tuned)
        : channel(to), tuning(tuned) {}

    output_channel& channel;
    printer out{channel};
    const run_tuning tuning;
    std::string_view replacement;  // of -s
    const char* argv0 = nullptr;   // names the program in the usage text
    bool line_mode = false;
    bool error_written = false;
    bool selected = false;
    bool compile_failed = false;
};

// The replacement text is the first name of the file list. Returns false when the run stops.
bool set_up_substitution(driver_state& run) {
    run_config& config = run.config;
    if (config.file_list.empty()) {
        print_usage(config, run.argv0, run.out);
        return false;
    }
    run.replacement = config.file_list.front();
    run.out.set_replacement(run.replacement);
    config.file_list.erase(config.file_list.begin());
    config.area_only = false;
    config.list_only = false;
    config.show_name = false;
    if (config.count_only || config.invert) {
        run.out.message("Error: conflicting options\r\n");
        return false;
    }
    return true;
}

// and_mode ends as 1 exactly when every expression after the first is AND-joined.
void settle_and_mode(run_config& config) {
    config.and_mode = true;
    for (int i = 1; i < config.expr_count; ++i) {
        if (!config.expr_table[i].and_marker) config.and_mode = false;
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

void echo_configuration(const run_config& config, printer& out) {
    for (int i = 0; i < config.expr_count; ++i) {
        const char* join = i == 0                            ? "\"\r\n"
                           : config.expr_table[i].and_marker ? " (&)\"\r\n"
                                                             : " (|)\"\r\n";
        out.notice_quoting("Re= \"", config.expr_table[i].text, join);
    }
    for (const char* name : config.file_list)
        out.notice(std::string("File= \"") + name + "\"\r\n");
}

// Colour is always on, or on when standard output is a terminal.
bool colour_is_on(const run_config& config) {
    return config.color == color_choice::always ||
           (config.color == color_choice::automatic && is_terminal(STDOUT_HANDLE));
}

// The switches of the configuration that the scanners read, and the chain's joins.
void copy_switches(const run_config& config, scan_request& request) {
    request.chain_length = config.expr_count;
    request.and_mode = config.and_mode;
    request.matching = config.matching;
    for (int i = 0; i < config.expr_count; ++i)
        request.chain[i].and_joined = config.expr_table[i].and_marker;
    // In grep style no header is written but the name under -l, where the scanners stop an
    // input at its header.
    request.show_name = config.grep_style ? config.list_only : config.show_name;
    request.tag_format = config.tag_format;
    request.count_only = config.count_only;
    request.invert = config.invert;
    request.list_only = config.list_only;
    request.area_only = config.area_only;
    request.substitute = config.substitute;
    request.global = config.global;
    request.auto_print = config.auto_print;
    request.mark_areas = colour_is_on(config);
}

// Under --recursive with no file named, "." is walked; whether names prefix the lines in grep
// style depends on whether a named directory is walked.
void settle_walk(run_config& config) {
    if (!config.recursive) return;
    if (config.file_list.empty()) {
        static char dot[] = ".";
        config.file_list.push_back(dot);
        config.names_dot = true;
    }
    for (const char* name : config.file_list) {
        if (look_at(name, true).kind == path_kind::directory) config.walks_directory = true;
    }
}

// Under -u one text typed in UTF-8 in its CP932 form, kept in the configuration. Null, with the
// message written, when it is not UTF-8 or holds a character that CP932 cannot hold.
const char* typed_text(run_config& config, printer& out, const char* text) {
    std::string converted;
    if (!append_utf8_as_cp932(text, converted) || converted.find('\0') != std::string::npos) {
        out.message(std::string("Error: \"") + text +
                    "\" is not UTF-8 text that code page 932 can hold\r\n");
        return nullptr;
    }
    return config.converted_texts.emplace_back(std::move(converted)).c_str();
}

// Whether an expression's text came from a pattern file (it lies in the pattern buffer).
bool from_pattern_file(const run_config& config, const char* text) {
    return text >= config.pattern_buffer && text < config.pattern_buffer + pattern_buffer_size;
}

// Under -u the expressions and the replacement text of -s are typed in UTF-8: each is converted
// to CP932 before anything reads it. File names stay as they are. Where the start-up code hands
// the arguments over in CP932 already (Windows), only the lines of pattern files are converted.
bool convert_typed_texts(run_config& config, printer& out) {
    if (!config.utf8) return true;
    for (int i = 0; i < config.expr_count; ++i) {
        if (arguments_are_cp932 && !from_pattern_file(config, config.expr_table[i].text)) continue;
        const char* text = typed_text(config, out, config.expr_table[i].text);
        if (text == nullptr) return false;
        config.expr_table[i].text = const_cast<char*>(text);
    }
    if (config.substitute && !config.file_list.empty() && !arguments_are_cp932) {
        const char* text = typed_text(config, out, config.file_list.front());
        if (text == nullptr) return false;
        config.file_list.front() = const_cast<char*>(text);
    }
    return true;
}

// Everything from the derived modes to the end of the search. Returns false when the run
// stopped with a usage or error text before searching.
bool run_search(driver_state& run) {
    run_config& config = run.config;
    set_binary_mode(STDIN_HANDLE, true);
    set_binary_mode(STDOUT_HANDLE, true);
    // grep's messages end in LF alone.
    if (config.grep_style) set_binary_mode(STDERR_HANDLE, true);
    if (!convert_typed_texts(config, run.out)) return false;
    if (config.substitute && !set_up_substitution(run)) return false;
    settle_walk(config);
    if (config.file_list.empty()) {
        // Standard input has neither header nor tags (in grep style it has tags).
        if (!config.grep_style) config.tag_format = false;
        config.show_name = false;
    }
    run.line_mode = config.tag_format || config.invert || config.area_only || config.substitute;
    settle_and_mode(config);
    if (!config.and_mode) run.line_mode = true;
    if (config.pipe_translate) {
        for (int i = 0; i < config.expr_count; ++i)
            translate_pipes(config.expr_table[i].text);
    }
    if (config.expr_count == 0) {
        print_usage(config, run.argv0, run.out);
        return false;
    }
    build_word_table(run.engine.word_table);
    run.out.set_format(print_format_of(config));
    if (config.echo_exprs) echo_configuration(config, run.out);
    if (write_failed()) return false;
    if (!build_scan_request(config, run.engine, run.finder, run.request)) {
        run.out.message("Re error\r\n");
        run.compile_failed = true;
        return false;
    }
    if (run.request.literals.count == 0 && run.engine.has_line_anchor) run.line_mode = true;
    // Only the line-mode scanner marks the areas that colour wraps.
    if (run.request.mark_areas) run.line_mode = true;
    const int threads =
        config.threads > 0 ? config.threads : default_threads(config, run.tuning.part_threshold);
    const file_search_setup setup{config,
                                  run.request,
                                  run.engine,
                                  run.finder,
                                  run.out,
                                  run.out.format(),
                                  run.replacement,
                                  run.channel,
                                  run.line_mode,
                                  threads,
                                  run.tuning.part_threshold,
                                  run.tuning.part_size};
    const file_search_outcome outcome = search_files(setup);
    run.out.write_pending();
    run.selected = outcome.selected;
    run.error_written = run.error_written || outcome.error_written;
    arena_release(run.engine, nullptr);
    return true;
}

// Well-formed UTF-8 that holds a character beyond ASCII: most likely typed on a UTF-8 terminal,
// while the files are Shift-JIS.
bool looks_like_utf8(const char* text) {
    bool beyond_ascii = false;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int trailing = *p >= 0xF0 && *p <= 0xF4 ? 3 : *p >= 0xE0 ? 2 : *p >= 0xC2 ? 1 : -1;
        if (trailing < 0 || *p > 0xF4) return false;
        for (int k = 1; k <= trailing; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += trailing + 1;
        beyond_ascii = true;
    }
    return beyond_ascii;
}

// On a UTF-8 terminal without -u, an expression typed in UTF-8 finds nothing in Shift-JIS text or
// does not compile: one more line says what to do.
void hint_at_utf8(driver_state& run) {
    const run_config& config = run.config;
    // Arguments that the start-up code converted to CP932 are never UTF-8 text.
    if (arguments_are_cp932 || config.utf8 || run.selected || !locale_is_utf8()) return;
    for (int i = 0; i < config.expr_count; ++i) {
        if (!looks_like_utf8(config.expr_table[i].text)) continue;
        run.out.message(
            "Hint: the expression is UTF-8 text; with -u it is read as UTF-8 and searched for "
            "in Shift-JIS\r\n");
        return;
    }
}

}  // namespace

print_format print_format_of(const run_config& config) {
    print_format format;
    format.show_name = config.show_name;
    format.tag_format = config.tag_format;
    format.auto_print = config.auto_print;
    format.utf8 = config.utf8;
    format.colour = colour_is_on(config);
    format.grep_style = config.grep_style;
    format.prefix_names = config.grep_style && !config.names_hidden &&
                          (config.file_list.size() > 1 || config.walks_directory);
    format.list_only = config.list_only;
    format.null_after_name = config.null_names && config.list_only;
    if (format.colour) format.palette = colours_from(std::getenv("GREP_COLORS"));
    return format;
}

bool build_scan_request(run_config& config, regex_engine& engine, literal_search& finder,
                        scan_request& request) {
    if (config.equiv_table == case_table) finder.fold_case = true;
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
        request.chain[i].compiled = entry.compiled;
    }
    copy_switches(config, request);
    if (config.expr_count == 0) return false;
    const expr_entry& first = config.expr_table[0];
    return take_required_literals(engine, first.compiled, first.text,
                                  compile_options{config.matching.word_mode}, finder.fold_case,
                                  request.literals);
}

int run_sjgrep(int argc, char** argv) {
    handle_channel handles;
    return run_sjgrep(argc, argv, handles, run_tuning{});
}

int run_sjgrep(int argc, char** argv, output_channel& channel, const run_tuning& tuning) {
    auto run = std::make_unique<driver_state>(channel, tuning);
    run->argv0 = argc > 0 ? argv[0] : nullptr;
    int status = status_none;
    if (parse_options(argc, argv, run->config, run->out, status)) {
        if (!run_search(*run)) run->error_written = true;
        status = run->error_written ? status_error : run->selected ? status_selected : status_none;
        hint_at_utf8(*run);
    }
    if (write_failed()) {
        run->out.message("Error: cannot write output\r\n");
        status = status_error;
    }
    return status;
}

}  // namespace sjgrep
