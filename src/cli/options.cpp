// The option loop: reads the argument vector once, left to right, into the run configuration
// (flags, expression table, file list), loads pattern files for -f, and owns the usage, help
// and option-error texts.
//
// Bounds: the expression table holds 100 entries and every way of adding one checks that; the
// pattern buffer holds 1000 bytes for all pattern files of a run and a load never reads past
// its free space; the file list and the program name have no fixed size.
#include "cli/options.h"

#include <cstring>
#include <string>

#include "common/io.h"
#include "equiv/equiv.h"

namespace sjgrep {
namespace {

constexpr const char* usage_tail = " [-acefghilmnopstvwz&?] expr [file] ...\r\n";
constexpr const char* needs_term_text = "Error: option -e,-& or -f needs 2nd term\r\n";

// Written after the usage line by -?. The first line is a bare LF so that the help starts
// with an empty line; every other line carries its own CR LF.
constexpr const char* help_text =
    "\n"
    "\t----(ver 1.81)----\t\t\tsjgrep, released 2026-12-20\r\n"
    "\t-i:Ignore case\t\t\t-z:fuZzy srch\r\n"
    "\t-h:Hidden file Name\t\t-t:Tag format\r\n"
    "\t-e:next term is Expr\t\t-c:Count only\r\n"
    "\t-v:non-matching lines only\t-l:file List only\r\n"
    "\t-m:Matching area only\t\t-s:Substitute 1st term for 2nd term\r\n"
    "\t-p:replace Pipe-command( usable !,{,} for |,<,> )\r\n"
    "\t-&:AND srch(next term must be 2nd expr)\r\n"
    "\t-w:Word search(Default set=[a-zA-Z0-9_])\r\n"
    "\t-a:And srch\t\t\t-o:Or srch\r\n"
    "\t-f:File load\t\t\t-g:Global srch\r\n"
    "\t-n:line No. / No auto print in replace mode\r\n";

// Appends one expression; false when the table is full.
bool add_expression(run_config& config, char* text, bool and_marker) {
    if (config.expr_count >= max_expressions) return false;
    expr_entry& entry = config.expr_table[config.expr_count++];
    entry.text = text;
    entry.and_marker = and_marker;
    return true;
}

void print_help(run_config& config, const char* argv0, printer& out) {
    set_program_name(config, argv0);
    out.notice("Usage: " + config.program_name + usage_tail + help_text);
}

// What one option cluster asks of the loop.
enum class cluster_result { go_on, help, usage, needs_term };

// The letters that take the next argument (-e, -&, -f). `taken` records that one of this
// cluster's letters already took it: a second one fails.
cluster_result take_argument(run_config& config, unsigned char letter, char* next, bool& taken) {
    if (taken || next == nullptr) return cluster_result::needs_term;
    taken = true;
    switch (letter) {
        case '&':
            if (config.expr_count == 0) return cluster_result::needs_term;
            return add_expression(config, next, true) ? cluster_result::go_on
                                                      : cluster_result::needs_term;
        case 'e':
            return add_expression(config, next, config.and_mode) ? cluster_result::go_on
                                                                 : cluster_result::needs_term;
        default:  // 'f'
            return load_pattern_file(config, next) ? cluster_result::go_on
                                                   : cluster_result::needs_term;
    }
}

// Acts on one letter that takes no argument. Later letters override earlier ones wherever
// they touch the same flag, since each letter is acted on as it is read.
cluster_result set_flag(run_config& config, unsigned char letter) {
    switch (letter) {
        case '?':
            return cluster_result::help;
        case 'a':
            config.and_mode = true;
            break;
        case 'c':
            config.count_only = true;
            config.tag_format = false;
            config.list_only = false;
            break;
        case 'g':
            config.global = true;
            break;
        case 'h':
            config.show_name = false;
            config.list_only = false;
            break;
        case 'i':
            config.equiv_table = case_table;
            break;
        case 'l':
            config.list_only = true;
            config.show_name = true;
            config.tag_format = false;
            config.count_only = false;
            config.area_only = false;
            break;
        case 'm':
            config.area_only = true;
            config.list_only = false;
            config.count_only = false;
            break;
        case 'n':
            config.auto_print = false;
            [[fallthrough]];
        case 't':
            config.tag_format = true;
            config.show_name = false;
            config.count_only = false;
            config.list_only = false;
            break;
        case 'o':
            config.and_mode = false;
            break;
        case 'p':
            config.pipe_translate = true;
            break;
        case 'r':
        case 's':
            config.substitute = true;
            break;
        case 'R':
            config.echo_exprs = true;
            break;
        case 'v':
            config.invert = true;
            break;
        case 'w':
            config.matching.word_mode = true;
            config.matching.longest_match = false;
            break;
        case 'z':
        case 'Z':
            config.equiv_table = fuzzy_table;
            break;
        default:
            return cluster_result::usage;
    }
    return cluster_result::go_on;
}

// Whether an argument is an option cluster: it starts with '-', or where the platform takes
// it so, with '/'.
bool starts_cluster(const char* arg) {
    return arg[0] == '-' || (slash_starts_options && arg[0] == '/');
}

// One cluster such as "-cnw" (or "/tmp" on Windows): every byte after the first is a letter.
// Sets `taken` when a letter took `next`, so that the loop steps past it.
cluster_result read_cluster(run_config& config, const char* cluster, char* next, bool& taken) {
    for (const char* p = cluster + 1; *p != '\0'; ++p) {
        unsigned char letter = static_cast<unsigned char>(*p);
        cluster_result result = (letter == 'e' || letter == '&' || letter == 'f')
                                    ? take_argument(config, letter, next, taken)
                                    : set_flag(config, letter);
        if (result != cluster_result::go_on) return result;
    }
    return cluster_result::go_on;
}

// Writes the text of a result that ends the loop and returns the exit status.
int stop_with(cluster_result result, run_config& config, const char* argv0, printer& out) {
    switch (result) {
        case cluster_result::help:
            print_help(config, argv0, out);
            return 0;
        case cluster_result::needs_term:
            out.message(needs_term_text);
            return 2;
        default:
            print_usage(config, argv0, out);
            return 2;
    }
}

}  // namespace

bool parse_options(int argc, char** argv, run_config& config, printer& out, int& exit_status) {
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    bool options_ended = false;  // after "--" every argument is an expression or a file name
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        if (!options_ended && std::strcmp(arg, "--") == 0) {
            options_ended = true;
        } else if (!options_ended && starts_cluster(arg)) {
            char* next = i + 1 < argc ? argv[i + 1] : nullptr;
            bool taken = false;
            cluster_result result = read_cluster(config, arg, next, taken);
            if (taken) ++i;
            if (result != cluster_result::go_on) {
                exit_status = stop_with(result, config, argv0, out);
                return false;
            }
        } else if (config.expr_count == 0) {
            add_expression(config, arg, false);
        } else {
            config.file_list.push_back(arg);
        }
    }
    return true;
}

int load_pattern_file(run_config& config, const char* path) {
    int handle = open_read(path);
    if (handle < 0) return 0;
    char* start = config.pattern_buffer + config.pattern_used;
    std::size_t room = pattern_buffer_size - config.pattern_used;
    std::size_t got = read_text(handle, start, room);
    close_handle(handle);
    if (got == 0) return 0;
    // Each LF-ended line becomes an expression in place; a last line without LF (or one cut by
    // the buffer's end) is left for the next load to overwrite.
    char* line = start;
    for (char* p = start; p < start + got; ++p) {
        if (*p != '\n') continue;
        *p = '\0';
        add_expression(config, line, config.and_mode);
        line = p + 1;
        config.pattern_used = static_cast<std::size_t>(line - config.pattern_buffer);
    }
    return 1;
}

void set_program_name(run_config& config, const char* path) {
    config.program_name.clear();
    if (path == nullptr) return;
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') base = p + 1;
    }
    for (const char* p = base; *p != '\0' && *p != '.'; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        config.program_name.push_back(c);
    }
}

void print_usage(run_config& config, const char* argv0, printer& out) {
    set_program_name(config, argv0);
    out.message("Usage: " + config.program_name + usage_tail + "       " + config.program_name +
                " -? for HELP\r\n");
}

}  // namespace sjgrep
