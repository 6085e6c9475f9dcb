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
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config.h"
#include "cli/expression_errors.h"
#include "cli/file_search.h"
#include "cli/options.h"
#include "cli/printer.h"
#include "common/encoding.h"
#include "common/io.h"
#include "common/sjis.h"
#include "common/text_encodings.h"
#include "equiv/equiv.h"
#include "equiv/word_table.h"
#include "regex/compile.h"
#include "regex/engine.h"
#include "scan/literal_search.h"
#include "scan/prefilter.h"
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
    std::span<char* const> argv;   // the arguments as the start-up code gave them
    typed_arguments typed;         // and what it noted of them
    bool line_mode = false;
    bool error_written = false;
    bool selected = false;
    bool matched = false;  // the chain matched some line, selected or not
    bool compile_failed = false;
};

// The replacement text is that of --replace, or else the first name of the file list. Returns
// false when the run stops.
bool set_up_substitution(driver_state& run) {
    run_config& config = run.config;
    if (config.replacement_text != nullptr) {
        run.replacement = config.replacement_text;
    } else if (config.file_list.empty()) {
        print_usage(config, run.argv0, run.out);
        return false;
    } else {
        run.replacement = config.file_list.front();
        config.file_list.erase(config.file_list.begin());
    }
    run.out.set_replacement(run.replacement);
    if (config.count_only || config.invert) {
        run.out.message("Error: conflicting options\r\n");
        return false;
    }
    return true;
}

// Whether every expression after the first is AND-joined.
bool all_and_joined(const run_config& config) {
    for (std::size_t i = 1; i < config.expr_table.size(); ++i) {
        if (!config.expr_table[i].and_marker) return false;
    }
    return true;
}

// '!', '{' and '}' stand for '|', '<' and '>', which a DOS command line takes for pipes and
// redirection. Double-byte characters are stepped over whole, so their second byte never
// changes.
void translate_pipes(char* text, std::size_t length) {
    auto* const end = reinterpret_cast<unsigned char*>(text) + length;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); p != end; ++p) {
        if (is_lead_byte(*p)) {
            if (p + 1 == end) break;
            ++p;
            continue;
        }
        if (*p == '!') *p = '|';
        if (*p == '{') *p = '<';
        if (*p == '}') *p = '>';
    }
}

// The characters that have a meaning in the syntax wherever they stand.
constexpr const char* fixed_string_specials = "()*+?.^$|[\\";

// A byte that the expression syntax gives a meaning outside a class.
bool has_meaning_in_syntax(unsigned char b) {
    return b != 0 && std::strchr(fixed_string_specials, b) != nullptr;
}

// Under -F every character of an expression stands for itself: the characters the syntax gives
// a meaning are escaped. A double-byte character is copied whole, so that a second byte such as
// the 0x5C of 表 is never taken for a backslash.
std::string fixed_string(std::string_view text) {
    std::string escaped;
    const auto* const end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    for (const auto* p = reinterpret_cast<const unsigned char*>(text.data()); p != end; ++p) {
        if (is_lead_byte(*p) && p + 1 != end) {
            escaped += static_cast<char>(*p++);
            escaped += static_cast<char>(*p);
            continue;
        }
        if (has_meaning_in_syntax(*p)) escaped += '\\';
        escaped += static_cast<char>(*p);
    }
    return escaped;
}

// The string an expression's text stands for when each of its characters stands for itself, a
// character of the syntax only where a backslash escapes it (as -F writes them); none when the
// text holds an operator or another escape, and none for the empty text (the empty expression
// selects by a rule of its own). A double-byte character is taken whole, so that a second byte
// such as the 0x5C of 表 is never taken for a backslash. A text that holds a 0 byte is left to
// the matcher: the needles of a plain string are C strings.
std::optional<std::string> plain_string(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return {};
    std::string plain;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text.data()); *p != 0; ++p) {
        if (is_lead_byte(*p) && p[1] != 0) {
            plain += static_cast<char>(*p++);
        } else if (*p == '\\') {
            if (p[1] == 0 || std::strchr(fixed_string_specials, p[1]) == nullptr) return {};
            ++p;
        } else if (std::strchr(fixed_string_specials, *p) != nullptr) {
            return {};
        }
        plain += static_cast<char>(*p);
    }
    if (plain.empty()) return {};
    return plain;
}

// The texts of -F and -x: each expression as a fixed string, and bound to the whole line
// (a CR before the line feed ends the line for $ as it does without -x). The rewritten texts
// are kept in the configuration.
void rewrite_expressions(run_config& config) {
    if (!config.fixed_strings && !config.whole_line) return;
    for (expr_entry& entry : config.expr_table) {
        std::string text(entry.view());
        if (config.fixed_strings) text = fixed_string(text);
        if (config.whole_line) text = "^(" + text + ")$";
        entry.set_text(config.converted_texts.emplace_back(std::move(text)));
    }
    // A whole line is a whole word wherever it could be one: -x goes over -w, as in grep.
    if (config.whole_line) {
        config.matching.word_mode = false;
        config.matching.longest_match = true;
    }
}

void echo_configuration(const run_config& config, printer& out) {
    for (std::size_t i = 0; i < config.expr_table.size(); ++i) {
        const char* join = i == 0                            ? "\"\r\n"
                           : config.expr_table[i].and_marker ? " (&)\"\r\n"
                                                             : " (|)\"\r\n";
        out.notice_quoting("Re= \"", config.expr_table[i].view(), join);
    }
    for (const char* name : config.file_list) {
        std::string line = "File= \"";
        if (config.utf8) {
            append_name_as_utf8(name, line);
        } else {
            line += name;
        }
        out.notice(line + "\"\r\n");
    }
}

// Colour is on always or when standard output is a terminal; a terminal that cannot show it
// (a console that cannot be switched to escape sequences) gets none. Output that is not a
// terminal (a file, a pipe) takes the escape sequences as bytes.
bool colour_is_on(const run_config& config) {
    if (config.color == color_choice::never) return false;
    if (!is_terminal(STDOUT_HANDLE)) return config.color == color_choice::always;
    return terminal_takes_colour(STDOUT_HANDLE);
}

// The output form, from the letters as they stand after the command line: substitution over
// everything, then counts, names and areas (-c, -l and -m clear each other as they are read,
// but -c leaves an earlier -m standing, for -m -g -c). An input without a name to list
// (standard input, in the program's own form) has its selected lines written under -l.
output_form form_of(const run_config& config) {
    if (config.quiet) return output_form::quiet;
    if (config.substitute) return output_form::substitution;
    if (config.count_only) return output_form::counts;
    if (config.list_only && (config.grep_style || config.show_name)) return output_form::names;
    if (config.list_unselected) return output_form::unselected_names;
    if (config.area_only) return output_form::areas;
    return output_form::lines;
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

// The length of the UTF-8 character that starts with `lead` (the text is known to be UTF-8).
std::size_t utf8_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The offsets in `cp932`, the CP932 form of the UTF-8 text `typed`, of the bytes below 0x80 that
// a character beyond ASCII became: the yen sign U+00A5 is 0x5C, the overline U+203E 0x7E. Each
// character has one CP932 form, so the two texts are walked together a character at a time.
std::vector<std::size_t> ascii_from_beyond_ascii(std::string_view typed, std::string_view cp932) {
    std::vector<std::size_t> offsets;
    std::size_t from = 0;
    for (std::size_t to = 0; from < typed.size() && to < cp932.size();) {
        const auto typed_lead = static_cast<unsigned char>(typed[from]);
        const auto byte = static_cast<unsigned char>(cp932[to]);
        const std::size_t length = is_lead_byte(byte) && to + 1 < cp932.size() ? 2 : 1;
        if (typed_lead >= 0x80 && byte < 0x80) offsets.push_back(to);
        from += utf8_length(typed_lead);
        to += length;
    }
    return offsets;
}

// An expression whose bytes at `typed_ascii` stand for characters typed beyond ASCII: each of
// them that the syntax gives a meaning is escaped, so that a yen sign typed finds the character
// 0x5C instead of starting an escape. Under -F, which escapes every such byte itself, the text
// is left as it is.
std::string literal_typed_bytes(const run_config& config, std::string_view text,
                                const std::vector<std::size_t>& typed_ascii) {
    if (config.fixed_strings) return std::string(text);
    std::string escaped;
    std::size_t copied = 0;
    for (const std::size_t at : typed_ascii) {
        if (!has_meaning_in_syntax(static_cast<unsigned char>(text[at]))) continue;
        escaped.append(text.substr(copied, at - copied)).push_back('\\');
        copied = at;
    }
    return escaped.append(text.substr(copied));
}

// Under -u one text typed in UTF-8 in its CP932 form, kept in the configuration; an expression
// finds what was typed (literal_typed_bytes), and may hold 0 bytes as the line of a pattern file
// may. Null, with the message written, when it is not UTF-8, holds a character that CP932
// cannot hold, or is a C string (a replacement, a file name) that a 0 byte would cut.
std::string* typed_text(run_config& config, printer& out, std::string_view text, bool expression) {
    std::string converted;
    if (!append_utf8_as_cp932(text, converted) ||
        (!expression && converted.find('\0') != std::string::npos)) {
        out.message("Error: \"" + std::string(text) +
                    "\" is not UTF-8 text that code page 932 can hold\r\n");
        return nullptr;
    }
    if (expression)
        converted =
            literal_typed_bytes(config, converted, ascii_from_beyond_ascii(text, converted));
    return &config.converted_texts.emplace_back(std::move(converted));
}

// The UTF-8 byte-order mark that editors may put at the start of a text file.
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// What the start-up code noted of the command-line argument that is `text`, or null for a text
// that is no argument (a line of a pattern file or of the config file) or has no note.
const std::vector<std::size_t>* typed_note_of(const driver_state& run, const char* text) {
    const std::size_t noted = std::min(run.typed.ascii_from_beyond.size(), run.argv.size());
    for (std::size_t i = 0; i < noted; ++i) {
        if (run.argv[i] == text) return &run.typed.ascii_from_beyond[i];
    }
    return nullptr;
}

// Under --encoding, without -u, the form of the pattern file whose first line is `first_line`:
// it is read as the inputs are, its form settled by its text (UTF-16 aside: a pattern file is
// read in text mode, whose dropped CRs would cut its code units, so it stays Shift-JIS).
text_form pattern_file_form(const run_config& config, const char* first_line) {
    if (config.utf8 || config.encoding == encoding_choice::sjis ||
        config.encoding == encoding_choice::utf16)
        return text_form{};
    for (const std::string& file : config.pattern_texts) {
        if (first_line < file.data() || first_line >= file.data() + file.size()) continue;
        // Its lines end at 0 bytes, which the classification would take for a binary file's.
        std::string lines = file;
        std::replace(lines.begin(), lines.end(), '\0', '\n');
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(lines.data());
        const text_form form = classify_text(config.encoding, bytes, lines.size(), true);
        return line_feed_width(form.encoding) == 1 ? form : text_form{};
    }
    return text_form{};
}

// A line of a pattern file in UTF-8 or EUC-JP in its CP932 form, as a line typed under -u is
// (a byte-order mark before the first dropped). False, with the message written, when it holds
// what CP932 cannot.
bool convert_pattern_line(driver_state& run, expr_entry& entry, const text_form& form) {
    run_config& config = run.config;
    std::string_view line = entry.view();
    if (entry.source == expr_source::file_first_line)
        line.remove_prefix(std::min<std::size_t>(line.size(), form.mark_length));
    if (form.encoding == text_encoding::utf8) {
        std::string* converted = typed_text(config, run.out, line, true);
        if (converted == nullptr) return false;
        entry.set_text(*converted);
        return true;
    }
    const auto* from = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto* const to = from + line.size();
    std::string converted(2 * line.size(), '\0');
    auto* const out = reinterpret_cast<std::uint8_t*>(converted.data());
    converted.resize(
        static_cast<std::size_t>(convert_to_cp932(form.encoding, from, to, out) - out));
    if (holds_placeholder(out, out + converted.size())) {
        run.out.message("Error: \"" + std::string(line) + "\" is not " +
                        std::string(encoding_name(form.encoding)) +
                        " text that code page 932 can hold\r\n");
        return false;
    }
    entry.set_text(config.converted_texts.emplace_back(std::move(converted)));
    return true;
}

// Under -u the expressions and the replacement text of -s are typed in UTF-8: each is converted
// to CP932 before anything reads it, and a byte-order mark at the start of a pattern file is
// dropped. File names stay as they are. Where the start-up code hands the arguments over in
// CP932 already (Windows), only the lines of pattern files are converted; the expressions among
// the arguments, with or without -u, have the bytes it noted escaped.
bool convert_typed_texts(driver_state& run) {
    run_config& config = run.config;
    text_form pattern_file;  // of the pattern file whose lines come now
    for (expr_entry& entry : config.expr_table) {
        if (entry.source == expr_source::file_first_line)
            pattern_file = pattern_file_form(config, entry.text);
        if (!config.utf8 && entry.source != expr_source::argument &&
            pattern_file.encoding != text_encoding::sjis) {
            if (!convert_pattern_line(run, entry, pattern_file)) return false;
            continue;
        }
        if (const std::vector<std::size_t>* note = typed_note_of(run, entry.text)) {
            if (note->empty()) continue;
            entry.set_text(config.converted_texts.emplace_back(
                literal_typed_bytes(config, entry.view(), *note)));
            continue;
        }
        if (!config.utf8 || (arguments_are_cp932 && entry.source == expr_source::argument))
            continue;
        std::string_view typed = entry.view();
        if (entry.source == expr_source::file_first_line && typed.starts_with(utf8_byte_order_mark))
            typed.remove_prefix(utf8_byte_order_mark.size());
        std::string* converted = typed_text(config, run.out, typed, true);
        if (converted == nullptr) return false;
        entry.set_text(*converted);
    }
    if (!config.utf8 || arguments_are_cp932 || !config.substitute) return true;
    if (config.replacement_text != nullptr) {
        const std::string* text = typed_text(config, run.out, config.replacement_text, false);
        config.replacement_text = text != nullptr ? text->c_str() : nullptr;
        return text != nullptr;
    }
    if (!config.file_list.empty()) {
        std::string* text = typed_text(config, run.out, config.file_list.front(), false);
        if (text == nullptr) return false;
        config.file_list.front() = text->data();
    }
    return true;
}

// "Re error" in the program's own form; in grep style what is wrong with which expression.
void report_compile_failure(const run_config& config, const regex_engine& engine, printer& out) {
    if (!config.grep_style) return out.message("Re error\r\n");
    std::size_t failed = 0;
    while (failed + 1 < config.expr_table.size() && config.expr_table[failed].compiled)
        ++failed;
    out.message_exact(expression_error(config.expr_table[failed].view(),
                                       static_cast<int>(failed + 1), engine.re_error));
}

// Everything from the derived modes to the end of the search. Returns false when the run
// stopped with a usage or error text before searching.
bool run_search(driver_state& run) {
    run_config& config = run.config;
    set_binary_mode(STDIN_HANDLE, true);
    set_binary_mode(STDOUT_HANDLE, true);
    // grep's messages end in LF alone.
    if (config.grep_style) set_binary_mode(STDERR_HANDLE, true);
    if (!convert_typed_texts(run)) return false;
    if (config.substitute && !set_up_substitution(run)) return false;
    settle_walk(config);
    if (config.file_list.empty()) {
        // Standard input has neither header nor tags (in grep style it has tags), unless -H
        // names it.
        if (!config.grep_style) config.tag_format = config.tag_format && config.names_forced;
        config.show_name = config.names_forced;
    }
    if (config.pipe_translate) {
        for (expr_entry& entry : config.expr_table)
            translate_pipes(entry.text, entry.length);
    }
    rewrite_expressions(config);
    if (config.expr_table.empty()) {
        print_usage(config, run.argv0, run.out);
        return false;
    }
    build_word_table(run.engine.word_table);
    run.out.set_format(print_format_of(config));
    if (config.groups_before) run.channel.groups_written_before();
    if (config.echo_exprs) echo_configuration(config, run.out);
    if (run.out.unwritable()) return false;
    if (!build_scan_request(config, run.engine, run.finder, run.request)) {
        report_compile_failure(config, run.engine, run.out);
        run.compile_failed = true;
        return false;
    }
    run.line_mode = plan_search(config, run.engine, run.request).line_scanner;
    const int threads = threads_of_run(config, run.tuning.part_threshold);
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
                                  run.tuning.part_size,
                                  guarded_output(config)};
    const file_search_outcome outcome = search_files(setup);
    run.out.write_pending();
    run.selected = outcome.selected;
    run.matched = outcome.matched;
    run.error_written = run.error_written || outcome.error_written;
    arena_release(run.engine, nullptr);
    return true;
}

// Well-formed UTF-8 that holds a character beyond ASCII: most likely typed on a UTF-8 terminal,
// while the files are Shift-JIS.
bool looks_like_utf8(std::string_view text) {
    bool beyond_ascii = false;
    const auto* const end = reinterpret_cast<const unsigned char*>(text.data() + text.size());
    for (const auto* p = reinterpret_cast<const unsigned char*>(text.data()); p < end;) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int trailing = *p >= 0xF0 && *p <= 0xF4 ? 3 : *p >= 0xE0 ? 2 : *p >= 0xC2 ? 1 : -1;
        if (trailing < 0 || *p > 0xF4 || end - p <= trailing) return false;
        for (int k = 1; k <= trailing; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += trailing + 1;
        beyond_ascii = true;
    }
    return beyond_ascii;
}

// On a UTF-8 terminal without -u, an expression typed in UTF-8 finds nothing in Shift-JIS text or
// does not compile: one more line says what to do. What tells is whether the chain matched a
// line, not whether one was selected: under -v a run in which every line matched selects none.
void hint_at_utf8(driver_state& run) {
    const run_config& config = run.config;
    // Arguments that the start-up code converted to CP932 are never UTF-8 text.
    if (arguments_are_cp932 || config.utf8 || run.matched || !locale_is_utf8()) return;
    for (const expr_entry& entry : config.expr_table) {
        if (!looks_like_utf8(entry.view())) continue;
        run.out.message(
            "Hint: the expression is UTF-8 text; with -u it is read as UTF-8 and searched for "
            "in Shift-JIS\r\n");
        return;
    }
}

// The bytes of a file; false, with errno set, when it cannot be read.
bool read_whole_file(const char* path, std::string& text) {
    const int handle = open_read(path);
    if (handle < 0) return false;
    const bool read = read_to_end(handle, text);
    const int why = errno;
    close_handle(handle);
    errno = why;
    return read;
}

// The arguments of the file that SJGREP_CONFIG_PATH names, one a line (blank lines and lines
// that start with '#' are passed over, a CR before a line's LF dropped), go before those of the
// command line, unless --no-config stands among its options. False, with the message written,
// when the file cannot be read.
bool arguments_with_config(int argc, char** argv, driver_state& run,
                           std::vector<char*>& arguments) {
    arguments.assign(argv, argv + argc);
    bool wanted = true;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--no-config") == 0) wanted = false;
    }
    const char* path = std::getenv("SJGREP_CONFIG_PATH");
    if (!wanted || path == nullptr || *path == '\0' || argc == 0) return true;
    std::string text;
    if (!read_whole_file(path, text)) {
        run.out.message_exact(std::string("sjgrep: ") + path + ": " + std::strerror(errno) + "\n");
        return false;
    }
    std::vector<char*> from_file;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        from_file.push_back(run.config.converted_texts.emplace_back(std::move(line)).data());
    }
    arguments.insert(arguments.begin() + 1, from_file.begin(), from_file.end());
    return true;
}

}  // namespace

print_format print_format_of(const run_config& config) {
    print_format format;
    format.form = form_of(config);
    format.count_areas = config.global && config.area_only;
    // No header under substitution; in grep style none but the name of -l.
    format.show_name = config.show_name && !config.substitute;
    format.tag_format = config.tag_format;
    format.auto_print = config.auto_print;
    format.utf8 = config.utf8;
    format.list_encodings = config.list_encodings;
    format.colour = colour_is_on(config);
    format.grep_style = config.grep_style;
    format.prefix_names =
        config.grep_style && !config.names_hidden &&
        (config.file_list.size() > 1 || config.walks_directory || config.names_forced);
    format.line_buffered = config.line_buffered;
    format.write_each_block = is_terminal(STDOUT_HANDLE);
    format.null_after_name = config.null_names && (format.form == output_form::names ||
                                                   format.form == output_form::unselected_names);
    // Context lines go with the forms that write lines; counts and names ignore them.
    if (config.context_given &&
        (format.form == output_form::lines || format.form == output_form::areas)) {
        format.context = true;
        format.context_before = config.context_before;
        format.context_after = config.context_after;
    }
    if (format.colour) format.palette = colours_from(std::getenv("GREP_COLORS"));
    format.line_offset = config.line_offset;
    format.written_first = config.written_first;
    format.written_last = config.written_last;
    return format;
}

bool build_scan_request(run_config& config, regex_engine& engine, literal_search& finder,
                        scan_request& request) {
    if (config.expr_table.empty()) return false;
    if (config.equiv_table == case_table) finder.fold_case = true;
    // Each record is compiled in the arena and then moved into its chain entry, which gives
    // its arena space back: the arena holds one record and, under -i, the second compile of
    // its text, and the records of a run take their own sizes, however many there are. The
    // arena is held through the loop, so that its block is made once.
    if (engine.arena.arena_users == 0) engine.arena.arena_size = arena_size_for(2);
    if (!enter_arena(engine)) return false;
    request.all_and_joined = all_and_joined(config);
    request.matching = config.matching;
    request.chain.clear();
    request.chain.resize(config.expr_table.size());
    for (std::size_t i = 0; i < config.expr_table.size(); ++i) {
        expr_entry& entry = config.expr_table[i];
        // The scanners match an AND-joined term after the first with word_mode off, so it is
        // compiled without word boundaries as well: -w affects the first expression only.
        const compile_options options{config.matching.word_mode && !(i > 0 && entry.and_marker)};
        entry.compiled = expand_and_compile(engine, entry.view(), config.equiv_table, options);
        if (!entry.compiled) return false;
        chain_entry& link = request.chain[i];
        link.and_joined = entry.and_marker;
        // Under -z a character stands for all its forms: no text is a plain string.
        if (config.equiv_table != fuzzy_table) link.plain = plain_string(entry.view());
        required_literals found;
        if (!take_required_literals(engine, entry.compiled, entry.view(), options, finder.fold_case,
                                    found))
            return false;
        link.literals.assign(found.list, found.list + found.count);
        const std::uint8_t* const compiled = entry.compiled.base();
        link.record.assign(compiled, static_cast<const std::uint8_t*>(engine.arena.arena_free));
        arena_release(engine, compiled);
        entry.compiled = link.compiled = compiled_expr(link.record.data());
    }
    return true;
}

search_plan plan_search(const run_config& config, const regex_engine& engine,
                        scan_request& request) {
    search_plan plan;
    plan.format = print_format_of(config);
    const output_form form = plan.format.form;
    request.invert = config.invert;
    request.areas = areas_of(plan.format, config.global);
    request.report_passed = form == output_form::substitution && config.auto_print;
    request.context_before = plan.format.context_before;
    request.context_after = plan.format.context_after;
    const bool context = plan.format.context;
    request.number_lines = (plan.format.tag_format && form != output_form::substitution) ||
                           context || plan.format.windowed();
    // Where a form needs no more than an input's first selection, the rest is only counted (the
    // counts of grep's -m stop at its limit, which the printer sees).
    const bool first_is_enough =
        form == output_form::names || form == output_form::unselected_names ||
        form == output_form::quiet || (form == output_form::counts && !plan.format.count_areas);
    request.first_selection_only = first_is_enough;
    request.areas_alone = form == output_form::areas;
    request.max_selected = config.max_selected;
    request.encoding = config.encoding;
    const bool prefiltered = !request.chain[0].literals.empty() || !engine.has_line_anchor;
    plan.line_scanner = !can_serve(block_scanner_abilities, request, prefiltered);
    request.needles = plan_chain_needles(request, config.equiv_table == case_table);
    plan_source_needles(request, config.equiv_table == nullptr);
    return plan;
}

int run_sjgrep(int argc, char** argv, const typed_arguments& typed) {
    handle_channel handles;
    return run_sjgrep(argc, argv, handles, run_tuning{}, typed);
}

int run_sjgrep(int argc, char** argv, output_channel& channel, const run_tuning& tuning,
               const typed_arguments& typed) {
    auto run = std::make_unique<driver_state>(channel, tuning);
    run->argv0 = argc > 0 ? argv[0] : nullptr;
    run->argv = std::span<char* const>(argv, static_cast<std::size_t>(argc));
    run->typed = typed;
    int status = status_none;
    std::vector<char*> arguments;
    if (!arguments_with_config(argc, argv, *run, arguments)) return status_error;
    if (parse_options(static_cast<int>(arguments.size()), arguments.data(), run->config, run->out,
                      status)) {
        if (!run_search(*run)) run->error_written = true;
        // Under -q a selection makes the status 0 even after an error, as grep's does.
        const bool quiet_selected = run->config.quiet && run->selected;
        status = quiet_selected       ? status_selected
                 : run->error_written ? status_error
                 : run->selected      ? status_selected
                                      : status_none;
        hint_at_utf8(*run);
    }
    if (run->out.unwritable()) {
        run->out.message("Error: cannot write output\r\n");
        status = status_error;
    }
    return status;
}

}  // namespace sjgrep
