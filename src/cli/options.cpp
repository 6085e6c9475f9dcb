// The option loop: reads the argument vector once, left to right, into the run configuration
// (flags, expression table, file list), loads pattern files for -f, and owns the usage, help,
// version and option-error texts. Letters come in clusters; long options stand one to an
// argument and are looked up in a table.
//
// Bounds: none of its own. The expression table, the pattern files' texts, the file list and the
// program name grow as they need; no expression given is dropped.
#include "cli/options.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "cli/command_line.h"
#include "common/io.h"
#include "equiv/equiv.h"

namespace sjgrep {
namespace {

constexpr const char* usage_tail = " [-acefghilmnopstvwz&?] expr [file] ...\r\n";
constexpr const char* needs_term_text = "Error: option -e,-& or -f needs 2nd term\r\n";
constexpr std::string_view program_version = "1.81";

// Written after the usage line by -? and --help. The first line is a bare LF so that the help
// starts with an empty line; every other line carries its own CR LF. The version goes between
// the two parts of the title line.
constexpr std::string_view help_title = "\n\t----(ver ";
constexpr std::string_view help_letters =
    ")----\t\t\tsjgrep, released 2026-12-20\r\n"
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
// What --help adds: the letters beyond the ones above, then the long options.
constexpr std::string_view help_long_options =
    "\t-A N, -B N, -C N:N lines of context after, before, around each match\r\n"
    "\t-q:Quiet, exit status only\t-x:whole line must match\r\n"
    "\t-F:Fixed strings, nothing special\t-E:Extended syntax (always)\r\n"
    "\t-L:files without a match\t\t-H:file name even for one input\r\n"
    "\t-j N, --threads=N:search on N threads (0: one per core)\r\n"
    "\t-u, --utf8:expr and replacement typed in UTF-8, output in UTF-8\r\n"
    "\t--encoding=sjis|utf8|eucjp|utf16|auto:the inputs' encoding (auto: each file's own)\r\n"
    "\t--debug-encoding:name each input's encoding on standard error\r\n"
    "\t--color[=never|always|auto]:matches, names, line numbers in colour\r\n"
    "\t--grep-style:output and messages as grep writes them; later letters as grep's:\r\n"
    "\t  -r, -R:recursive (-R follows links)\t-o:only the matching parts\r\n"
    "\t  -m N:stop after N selected lines\t-s:no messages about files\r\n"
    "\t  -a:binary files as text\t\t-Z:a NUL after each name\r\n"
    "\t--fuzzy, --replace=TEXT, --and-join, --or-join, --echo:-z, -s, -a, -o, -R\r\n"
    "\t--line-buffered:write each selected line at once\r\n"
    "\t--after-context=N, --before-context=N, --context=N, --max-count=N\r\n"
    "\t--quiet, --line-regexp, --fixed-strings, --files-without-match, --files-with-matches,\r\n"
    "\t  --with-filename, --no-filename, --count, --invert-match, --ignore-case,\r\n"
    "\t  --word-regexp, --only-matching, --no-messages, --dereference-recursive\r\n"
    "\t--no-config:leave out the arguments of the file SJGREP_CONFIG_PATH names\r\n"
    "\t--null:a NUL byte after each file name of -l\r\n"
    "\t--recursive:search the files under each directory named (or .)\r\n"
    "\t--follow:follow symbolic links met in a walk\r\n"
    "\t--binary:search the files of a walk that hold a NUL byte too\r\n"
    "\t--include=GLOB, --exclude=GLOB:search only / skip files so named\r\n"
    "\t--exclude-dir=GLOB:skip directories so named\r\n"
    "\t--max-depth=N:enter at most N levels below a directory named\r\n"
    "\t--no-hidden:pass over the hidden files and directories of a walk\r\n"
    "\t--gitignore:pass over what .gitignore and .ignore files ignore, and .git\r\n"
    "\t--label=NAME:the name of standard input\r\n"
    "\t--line-offset=N, --write-lines=FIRST-LAST, --groups-before, --line-end-before=lf|crlf:\r\n"
    "\t  standard input as lines N+1... of a file, only FIRST to LAST written\r\n"
    "\t--help:this Help, long options too\r\n"
    "\t--version:program name and Version\r\n"
    "\t--:end of options, later terms are expr and files\r\n";

// An argument's expression is its whole C string; a pattern file's line is given its length.
void add_expression(run_config& config, char* text, bool and_marker,
                    expr_source source = expr_source::argument,
                    std::size_t length = std::string_view::npos) {
    expr_entry& entry = config.expr_table.emplace_back();
    entry.text = text;
    entry.length = length != std::string_view::npos ? length : std::strlen(text);
    entry.and_marker = and_marker;
    entry.source = source;
}

// The whole text of a pattern file, read in text mode: every CR dropped, the text ended at a
// Ctrl-Z (read_text gives less than it was asked for only there or at the file's end).
std::string read_pattern_text(int handle) {
    constexpr std::size_t chunk = 64 * 1024;
    std::string text;
    for (;;) {
        const std::size_t held = text.size();
        text.resize(held + chunk);
        const std::size_t got = read_text(handle, text.data() + held, chunk);
        text.resize(held + got);
        if (got < chunk) return text;
    }
}

void print_help(run_config& config, const char* argv0, printer& out, bool long_options) {
    set_program_name(config, argv0);
    std::string text = "Usage: " + config.program_name + usage_tail;
    text.append(help_title).append(program_version).append(help_letters);
    if (long_options) text.append(help_long_options);
    out.notice(text);
}

// What one option cluster or long option asks of the loop.
enum class option_result {
    go_on,
    help,
    long_help,
    version,
    usage,
    needs_term,
    bad_value,
    fuzzy_letter,  // -z in grep style, where grep's -z means something else
};

// A decimal number of at most `digits` digits.
bool read_number(const char* value, std::size_t digits, int& number) {
    if (value == nullptr || *value == '\0' || std::strlen(value) > digits) return false;
    number = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        number = number * 10 + (*p - '0');
    }
    return true;
}

// A count of lines or selections: 0 or more, at most nine digits.
bool read_count(const char* value, std::uint32_t& count) {
    int number = 0;
    if (!read_number(value, 9, number)) return false;
    count = static_cast<std::uint32_t>(number);
    return true;
}

option_result set_after_context(run_config& config, const char* value) {
    if (!read_count(value, config.context_after)) return option_result::bad_value;
    config.context_given = true;
    return option_result::go_on;
}

option_result set_before_context(run_config& config, const char* value) {
    if (!read_count(value, config.context_before)) return option_result::bad_value;
    config.context_given = true;
    return option_result::go_on;
}

option_result set_context(run_config& config, const char* value) {
    std::uint32_t lines = 0;
    if (!read_count(value, lines)) return option_result::bad_value;
    config.context_before = lines;
    config.context_after = lines;
    config.context_given = true;
    return option_result::go_on;
}

option_result set_max_count(run_config& config, const char* value) {
    std::uint32_t count = 0;
    if (!read_count(value, count)) return option_result::bad_value;
    config.max_selected = count;
    return option_result::go_on;
}

option_result set_max_depth(run_config& config, const char* value) {
    int depth = 0;
    if (!read_number(value, 6, depth)) return option_result::bad_value;
    config.max_depth = depth;
    return option_result::go_on;
}

// A line number or a count of lines of a file: at most 18 digits.
bool read_line_number(const char* value, std::uint64_t& number) {
    if (value == nullptr || *value == '\0' || std::strlen(value) > 18) return false;
    number = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    return true;
}

option_result set_line_offset(run_config& config, const char* value) {
    return read_line_number(value, config.line_offset) ? option_result::go_on
                                                       : option_result::bad_value;
}

// FIRST-LAST, two line numbers, FIRST at most LAST.
option_result set_written_lines(run_config& config, const char* value) {
    const char* dash = value != nullptr ? std::strchr(value, '-') : nullptr;
    if (dash == nullptr) return option_result::bad_value;
    const std::string first(value, static_cast<std::size_t>(dash - value));
    if (!read_line_number(first.c_str(), config.written_first) ||
        !read_line_number(dash + 1, config.written_last) ||
        config.written_first > config.written_last)
        return option_result::bad_value;
    return option_result::go_on;
}

option_result set_line_end_before(run_config& config, const char* value) {
    if (value != nullptr && std::strcmp(value, "lf") == 0) {
        config.line_end_before = line_end::lf;
    } else if (value != nullptr && std::strcmp(value, "crlf") == 0) {
        config.line_end_before = line_end::crlf;
    } else {
        return option_result::bad_value;
    }
    return option_result::go_on;
}

constexpr int max_threads = 1024;

option_result set_threads(run_config& config, const char* value) {
    int threads = 0;
    if (!read_number(value, 4, threads) || threads > max_threads) return option_result::bad_value;
    config.threads = threads;
    return option_result::go_on;
}

// The letters that take the next argument (-e, -&, -f). `taken` records that one of this
// cluster's letters already took it: a second one fails.
// In grep style a pattern file that cannot be read is named with the system's reason; the
// program's own form keeps its one text for every problem of -e, -& and -f.
option_result take_argument(run_config& config, unsigned char letter, char* next, bool& taken,
                            std::string& problem) {
    if (taken || next == nullptr) return option_result::needs_term;
    taken = true;
    switch (letter) {
        case '&':
            if (config.expr_table.empty()) return option_result::needs_term;
            add_expression(config, next, true);
            return option_result::go_on;
        case 'e':
            add_expression(config, next, config.later_terms_and_joined);
            return option_result::go_on;
        default:  // 'f'
            if (config.grep_style) {
                const int handle = open_read(next);
                if (handle < 0) {
                    problem = std::string("sjgrep: ") + next + ": " + std::strerror(errno) + "\n";
                    return option_result::needs_term;
                }
                close_handle(handle);
            }
            return load_pattern_file(config, next) ? option_result::go_on
                                                   : option_result::needs_term;
    }
}

// The letters whose meaning in grep style is grep's, where it differs from the program's own:
// -r and -R walk directories (-R following links), -o writes the matching parts only, -s keeps
// quiet about missing and unreadable files, -a searches binary files as text, -Z ends names
// with a NUL. -z is refused: grep's -z reads NUL-ended lines. True when the letter was one.
bool set_grep_flag(run_config& config, unsigned char letter, option_result& result) {
    switch (letter) {
        case 'R':
            config.follow_links = true;
            [[fallthrough]];
        case 'r':
            config.recursive = true;
            break;
        case 'o':  // every match of a line, as grep writes them
            config.area_only = true;
            config.global = true;
            config.list_only = false;
            config.count_only = false;
            config.list_unselected = false;
            break;
        case 's':
            config.file_messages_hidden = true;
            break;
        case 'a':
            config.search_binary = true;
            break;
        case 'Z':
            config.null_names = true;
            break;
        case 'z':
            result = option_result::fuzzy_letter;
            return true;
        default:
            return false;
    }
    result = option_result::go_on;
    return true;
}

// Acts on one letter that takes no argument. Later letters override earlier ones wherever
// they touch the same flag, since each letter is acted on as it is read.
option_result set_flag(run_config& config, unsigned char letter) {
    option_result grep_result = option_result::go_on;
    if (config.grep_style && set_grep_flag(config, letter, grep_result)) return grep_result;
    switch (letter) {
        case 'E':  // the syntax is extended already
            break;
        case 'F':
            config.fixed_strings = true;
            break;
        case 'H':
            config.names_forced = true;
            config.names_hidden = false;
            config.show_name = true;
            break;
        case 'L':
            config.list_unselected = true;
            config.list_only = false;
            config.tag_format = false;
            config.count_only = false;
            config.area_only = false;
            break;
        case 'q':
            config.quiet = true;
            break;
        case 'x':
            config.whole_line = true;
            break;
        case '?':
            return option_result::help;
        case 'a':
            config.later_terms_and_joined = true;
            break;
        case 'c':
            config.count_only = true;
            config.tag_format = false;
            config.list_only = false;
            config.list_unselected = false;
            break;
        case 'g':
            config.global = true;
            break;
        case 'h':
            config.show_name = false;
            config.names_hidden = true;
            config.list_only = false;
            break;
        case 'i':
            config.equiv_table = case_table;
            break;
        case 'l':
            config.list_only = true;
            config.list_unselected = false;
            config.show_name = true;
            config.names_hidden = false;
            config.tag_format = false;
            config.count_only = false;
            config.area_only = false;
            break;
        case 'm':
            config.area_only = true;
            config.list_only = false;
            config.count_only = false;
            config.list_unselected = false;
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
            config.later_terms_and_joined = false;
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
        case 'u':
            config.utf8 = true;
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
            return option_result::usage;
    }
    return option_result::go_on;
}

// Whether an argument is an option cluster: it starts with '-', or where the platform takes
// it so, with '/'.
bool starts_cluster(const char* arg) {
    return arg[0] == '-' || (slash_starts_options && arg[0] == '/');
}

// A long option: "--name", or "--name=value" for one that takes a value. `act` gets the value,
// or null when the option stands without one; an option that takes no value is never given
// one (a value to it is an unknown option). `values` names what a value may be, for the error
// text of one that is not.
struct long_option {
    std::string_view name;
    bool takes_value;
    const char* values;
    option_result (*act)(run_config& config, const char* value);
};

option_result set_color(run_config& config, const char* value) {
    if (value == nullptr || std::strcmp(value, "auto") == 0) {
        config.color = color_choice::automatic;
    } else if (std::strcmp(value, "always") == 0) {
        config.color = color_choice::always;
    } else if (std::strcmp(value, "never") == 0) {
        config.color = color_choice::never;
    } else {
        return option_result::bad_value;
    }
    return option_result::go_on;
}

option_result set_encoding(run_config& config, const char* value) {
    constexpr std::pair<std::string_view, encoding_choice> names[] = {
        {"sjis", encoding_choice::sjis},   {"utf8", encoding_choice::utf8},
        {"eucjp", encoding_choice::eucjp}, {"utf16", encoding_choice::utf16},
        {"auto", encoding_choice::detect},
    };
    if (value == nullptr) return option_result::bad_value;
    for (const auto& [name, choice] : names) {
        if (name != value) continue;
        config.encoding = choice;
        return option_result::go_on;
    }
    return option_result::bad_value;
}

option_result add_filter(run_config& config, const char* value, bool include) {
    if (value == nullptr) return option_result::bad_value;
    config.file_filters.push_back(name_filter{value, include});
    return option_result::go_on;
}

// Names are matched whole; a prefix of a name is an unknown option.
constexpr long_option threads_option{"threads", true, "a number of 0 to 1024", set_threads};
constexpr long_option after_context_option{"after-context", true, "a number of 0 or more",
                                           set_after_context};
constexpr long_option before_context_option{"before-context", true, "a number of 0 or more",
                                            set_before_context};
constexpr long_option context_option{"context", true, "a number of 0 or more", set_context};
constexpr long_option max_count_option{"max-count", true, "a number of 0 or more", set_max_count};

// The letters that take a number, and the long option each stands for: -j, -A, -B, -C, and in
// grep style -m (which is -m of areas otherwise).
const long_option* numeric_option(const run_config& config, unsigned char letter) {
    switch (letter) {
        case 'j':
            return &threads_option;
        case 'A':
            return &after_context_option;
        case 'B':
            return &before_context_option;
        case 'C':
            return &context_option;
        case 'm':
            return config.grep_style ? &max_count_option : nullptr;
        default:
            return nullptr;
    }
}

// A long option that stands for a letter, set as the letter sets it.
template <unsigned char letter>
option_result as_letter(run_config& config, const char*) {
    return set_flag(config, letter);
}

constexpr long_option long_options[] = {
    {"help", false, nullptr, [](run_config&, const char*) { return option_result::long_help; }},
    {"version", false, nullptr, [](run_config&, const char*) { return option_result::version; }},
    {"utf8", false, nullptr,
     [](run_config& config, const char*) {
         config.utf8 = true;
         return option_result::go_on;
     }},
    {"encoding", true, "sjis, utf8, eucjp, utf16 or auto", set_encoding},
    {"debug-encoding", false, nullptr,
     [](run_config& config, const char*) {
         config.list_encodings = true;
         return option_result::go_on;
     }},
    {"grep-style", false, nullptr,
     [](run_config& config, const char*) {
         config.grep_style = true;
         return option_result::go_on;
     }},
    {"null", false, nullptr,
     [](run_config& config, const char*) {
         config.null_names = true;
         return option_result::go_on;
     }},
    {"recursive", false, nullptr,
     [](run_config& config, const char*) {
         config.recursive = true;
         return option_result::go_on;
     }},
    {"follow", false, nullptr,
     [](run_config& config, const char*) {
         config.follow_links = true;
         return option_result::go_on;
     }},
    {"binary", false, nullptr,
     [](run_config& config, const char*) {
         config.search_binary = true;
         return option_result::go_on;
     }},
    {"include", true, "a pattern",
     [](run_config& config, const char* value) { return add_filter(config, value, true); }},
    {"exclude", true, "a pattern",
     [](run_config& config, const char* value) { return add_filter(config, value, false); }},
    {"exclude-dir", true, "a pattern",
     [](run_config& config, const char* value) {
         if (value == nullptr) return option_result::bad_value;
         config.dir_excludes.push_back(value);
         return option_result::go_on;
     }},
    {"max-depth", true, "a number of 0 or more", set_max_depth},
    {"gitignore", false, nullptr,
     [](run_config& config, const char*) {
         config.gitignore = true;
         return option_result::go_on;
     }},
    {"no-hidden", false, nullptr,
     [](run_config& config, const char*) {
         config.skip_hidden = true;
         return option_result::go_on;
     }},
    threads_option,
    after_context_option,
    before_context_option,
    context_option,
    max_count_option,
    // Standard input as a part of a larger file.
    {"label", true, "a name",
     [](run_config& config, const char* value) {
         if (value == nullptr) return option_result::bad_value;
         config.stdin_label = value;
         return option_result::go_on;
     }},
    {"line-offset", true, "a number of 0 or more", set_line_offset},
    {"write-lines", true, "two line numbers FIRST-LAST", set_written_lines},
    {"groups-before", false, nullptr,
     [](run_config& config, const char*) {
         config.groups_before = true;
         return option_result::go_on;
     }},
    {"line-end-before", true, "lf or crlf", set_line_end_before},
    // The program's own meanings of the letters that grep style gives grep's.
    {"fuzzy", false, nullptr,
     [](run_config& config, const char*) {
         config.equiv_table = fuzzy_table;
         return option_result::go_on;
     }},
    {"replace", true, "a replacement text",
     [](run_config& config, const char* value) {
         if (value == nullptr) return option_result::bad_value;
         config.substitute = true;
         config.replacement_text = value;
         return option_result::go_on;
     }},
    {"and-join", false, nullptr,
     [](run_config& config, const char*) {
         config.later_terms_and_joined = true;
         return option_result::go_on;
     }},
    {"or-join", false, nullptr,
     [](run_config& config, const char*) {
         config.later_terms_and_joined = false;
         return option_result::go_on;
     }},
    // Read before the loop (the driver leaves the file of SJGREP_CONFIG_PATH unread).
    {"no-config", false, nullptr, [](run_config&, const char*) { return option_result::go_on; }},
    {"echo", false, nullptr,
     [](run_config& config, const char*) {
         config.echo_exprs = true;
         return option_result::go_on;
     }},
    // grep's long names of the letters that mean the same in both forms.
    {"quiet", false, nullptr, as_letter<'q'>},
    {"silent", false, nullptr, as_letter<'q'>},
    {"line-regexp", false, nullptr, as_letter<'x'>},
    {"fixed-strings", false, nullptr, as_letter<'F'>},
    {"extended-regexp", false, nullptr, as_letter<'E'>},
    {"files-without-match", false, nullptr, as_letter<'L'>},
    {"files-with-matches", false, nullptr, as_letter<'l'>},
    {"with-filename", false, nullptr, as_letter<'H'>},
    {"no-filename", false, nullptr, as_letter<'h'>},
    {"count", false, nullptr, as_letter<'c'>},
    {"invert-match", false, nullptr, as_letter<'v'>},
    {"ignore-case", false, nullptr, as_letter<'i'>},
    {"word-regexp", false, nullptr, as_letter<'w'>},
    {"only-matching", false, nullptr,
     [](run_config& config, const char*) {
         config.area_only = true;
         config.global = true;
         config.list_only = false;
         config.count_only = false;
         config.list_unselected = false;
         return option_result::go_on;
     }},
    {"line-buffered", false, nullptr,
     [](run_config& config, const char*) {
         config.line_buffered = true;
         return option_result::go_on;
     }},
    {"no-messages", false, nullptr,
     [](run_config& config, const char*) {
         config.file_messages_hidden = true;
         return option_result::go_on;
     }},
    {"dereference-recursive", false, nullptr,
     [](run_config& config, const char*) {
         config.recursive = true;
         config.follow_links = true;
         return option_result::go_on;
     }},
    {"color", true, "never, always or auto", set_color},
    {"colour", true, "never, always or auto", set_color},
};

// One cluster such as "-cnw" (or "/tmp" on Windows): every byte after the first is a letter,
// but for the number of a letter that takes one (numeric_option), which is the rest of the
// cluster when a digit follows the letter ("-j8", "-A3") and else the next argument. Sets
// `taken` when a letter took `next`, so that the loop steps past it, and `option` to the long
// option of a number that is refused, for its error text.
option_result read_cluster(run_config& config, const char* cluster, char* next, bool& taken,
                           const long_option*& option, std::string& problem) {
    for (const char* p = cluster + 1; *p != '\0'; ++p) {
        unsigned char letter = static_cast<unsigned char>(*p);
        if (const long_option* numeric = numeric_option(config, letter)) {
            option = numeric;
            if (p[1] >= '0' && p[1] <= '9') return numeric->act(config, p + 1);
            if (taken || next == nullptr) return option_result::bad_value;
            taken = true;
            const option_result result = numeric->act(config, next);
            if (result != option_result::go_on) return result;
            continue;
        }
        option_result result = (letter == 'e' || letter == '&' || letter == 'f')
                                   ? take_argument(config, letter, next, taken, problem)
                                   : set_flag(config, letter);
        if (result == option_result::usage)
            problem =
                std::string("sjgrep: invalid option -- '") + static_cast<char>(letter) + "'\n";
        if (result != option_result::go_on) return result;
    }
    return option_result::go_on;
}

// One argument "--name" or "--name=value". Sets `matched` to the option found, for the error
// text of a bad value.
option_result read_long_option(run_config& config, const char* arg, const long_option*& matched,
                               std::string& problem) {
    problem = std::string("sjgrep: unrecognized option '") + arg + "'\n";
    const char* name = arg + 2;
    const char* equals = std::strchr(name, '=');
    const std::string_view given(
        name, equals ? static_cast<std::size_t>(equals - name) : std::strlen(name));
    for (const long_option& option : long_options) {
        if (option.name != given) continue;
        if (equals && !option.takes_value) return option_result::usage;
        matched = &option;
        problem.clear();
        return option.act(config, equals ? equals + 1 : nullptr);
    }
    return option_result::usage;
}

// Writes the text of a result that ends the loop and returns the exit status. `option` is the
// long option that gave the result, if one did.
// In grep style a problem with the options is named first (`problem`), and the usage is
// grep's with the way to the help.
int stop_with(option_result result, run_config& config, const char* argv0, printer& out,
              const long_option* option, const std::string& problem) {
    const bool named = config.grep_style && !problem.empty();
    if (named && (result == option_result::usage || result == option_result::needs_term)) {
        out.message_exact(problem);
        if (result == option_result::usage)
            out.message_exact(
                "Usage: sjgrep [OPTION]... PATTERNS [FILE]...\n"
                "Try 'sjgrep --help' for more information.\n");
        return 2;
    }
    switch (result) {
        case option_result::help:
        case option_result::long_help:
            print_help(config, argv0, out, result == option_result::long_help);
            return 0;
        case option_result::version:
            out.notice(std::string("sjgrep ").append(program_version).append("\r\n"));
            return 0;
        case option_result::needs_term:
            out.message(needs_term_text);
            return 2;
        case option_result::bad_value:
            out.message(std::string("Error: option --")
                            .append(option->name)
                            .append(" takes ")
                            .append(option->values)
                            .append("\r\n"));
            return 2;
        case option_result::fuzzy_letter:
            out.message_exact(
                "sjgrep: -z after --grep-style is grep's NUL-ended lines, which sjgrep does not "
                "read; fuzzy search is --fuzzy\n");
            return 2;
        case option_result::go_on:
        case option_result::usage:
            break;
    }
    print_usage(config, argv0, out);
    return 2;
}

}  // namespace

bool parse_options(int argc, char** argv, run_config& config, printer& out, int& exit_status) {
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    bool options_ended = false;  // after "--" every argument is an expression or a file name
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        option_result result = option_result::go_on;
        const long_option* option = nullptr;
        std::string problem;
        if (!options_ended && std::strcmp(arg, "--") == 0) {
            options_ended = true;
        } else if (!options_ended && arg[0] == '-' && arg[1] == '-') {
            result = read_long_option(config, arg, option, problem);
        } else if (!options_ended && starts_cluster(arg)) {
            char* next = i + 1 < argc ? argv[i + 1] : nullptr;
            bool taken = false;
            result = read_cluster(config, arg, next, taken, option, problem);
            if (taken) ++i;
        } else if (config.expr_table.empty()) {
            add_expression(config, arg, false);
        } else {
            config.file_list.push_back(arg);
        }
        if (result != option_result::go_on) {
            exit_status = stop_with(result, config, argv0, out, option, problem);
            return false;
        }
    }
    return true;
}

int load_pattern_file(run_config& config, const char* path) {
    const int handle = open_read(path);
    if (handle < 0) return 0;
    std::string text = read_pattern_text(handle);
    close_handle(handle);
    if (text.empty()) return 0;
    // Each line becomes an expression in place, its LF replaced by a 0 after it; the last line,
    // with or without its LF, ends at the string's own 0. A 0 byte within a line is a
    // character of it. The text is kept for the run.
    std::string& kept = config.pattern_texts.emplace_back(std::move(text));
    char* line = kept.data();
    char* const text_end = line + kept.size();
    expr_source source = expr_source::file_first_line;
    while (line < text_end) {
        char* const line_feed =
            static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(text_end - line)));
        char* const line_end = line_feed != nullptr ? line_feed : text_end;
        if (line_feed != nullptr) *line_feed = '\0';
        add_expression(config, line, config.later_terms_and_joined, source,
                       static_cast<std::size_t>(line_end - line));
        source = expr_source::file_line;
        line = line_end + 1;
    }
    return 1;
}

void set_program_name(run_config& config, const char* path) {
    config.program_name.clear();
    if (path == nullptr) return;
    const char* base = path + base_name_start(path, paths_are_cp932);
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
