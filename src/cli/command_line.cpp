// The DOS command line of command_line.h.
#include "cli/command_line.h"

#include <cstdint>

#include "common/sjis.h"

namespace sjgrep {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// 2 for a lead byte with a trail byte after it inside [at, end), else 1: a lead byte before a
// blank or a quote (no trail byte) leaves that byte its meaning.
std::size_t character_length(std::string_view text, std::size_t at, std::size_t end) {
    return is_lead_byte(static_cast<std::uint8_t>(text[at])) && at + 1 < end &&
                   is_trail_byte(static_cast<std::uint8_t>(text[at + 1]))
               ? 2
               : 1;
}

// How many backslashes start at `at`. A trail byte 0x5C belongs to its double-byte character
// and is none of them: the walk steps over such a character before it gets here.
std::size_t backslash_run(std::string_view text, std::size_t at, std::size_t end) {
    std::size_t n = 0;
    while (at + n < end && text[at + n] == '\\')
        ++n;
    return n;
}

}  // namespace

// Backslashes follow the C runtime's rule, by which other programs quote an argument for it:
// 2n backslashes before a '"' give n and leave the quote its meaning; 2n+1 give n and a literal
// '"'; backslashes before anything else are ordinary characters.
std::vector<command_argument> split_command_tail(std::string_view tail) {
    std::size_t end = tail.find('\r');
    if (end == std::string_view::npos) end = tail.size();
    std::vector<command_argument> arguments;
    std::size_t at = 0;
    for (;;) {
        while (at < end && is_blank(tail[at]))
            ++at;
        if (at >= end) break;
        command_argument argument;
        const bool quoted = tail[at] == '"';
        if (quoted) ++at;
        bool escaped = false;  // held a literal quote written with a backslash
        bool wildcard = false;
        while (at < end) {
            const std::size_t n = character_length(tail, at, end);
            if (n == 2) {
                argument.text.append(tail.substr(at, 2));
                at += 2;
                continue;
            }
            const char c = tail[at];
            if (c == '\\') {
                const std::size_t backslashes = backslash_run(tail, at, end);
                at += backslashes;
                const bool before_quote = at < end && tail[at] == '"';
                argument.text.append(before_quote ? backslashes / 2 : backslashes, '\\');
                if (before_quote && backslashes % 2 == 1) {
                    argument.text.push_back('"');
                    escaped = true;
                    ++at;
                }
                continue;
            }
            if (c == '"') {
                ++at;
                break;
            }
            if (!quoted && is_blank(c)) break;
            if (c == '*' || c == '?') wildcard = true;
            argument.text.push_back(c);
            ++at;
        }
        argument.pattern = !quoted && wildcard && !escaped;
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string pattern_directory(std::string_view pattern) {
    std::size_t cut = 0;
    for (std::size_t at = 0; at < pattern.size();) {
        const std::size_t n = character_length(pattern, at, pattern.size());
        if (n == 1 && (pattern[at] == '\\' || pattern[at] == '/' || pattern[at] == ':'))
            cut = at + 1;
        at += n;
    }
    return std::string(pattern.substr(0, cut));
}

std::vector<std::string> expand_argument(const command_argument& argument,
                                         const pattern_search& search) {
    if (!argument.pattern) return {argument.text};
    std::vector<std::string> names = search(argument.text);
    if (names.empty()) return {argument.text};
    const std::string directory = pattern_directory(argument.text);
    for (std::string& name : names)
        name.insert(0, directory);
    return names;
}

std::string_view command_tail(std::string_view command_line) {
    std::size_t at = 0;
    if (!command_line.empty() && command_line[0] == '"') {
        const std::size_t close = command_line.find('"', 1);
        at = close == std::string_view::npos ? command_line.size() : close + 1;
    } else {
        while (at < command_line.size() && !is_blank(command_line[at]))
            ++at;
    }
    return command_line.substr(at);
}

// The reverse of the split: a run of backslashes before a quote of the argument is doubled and
// one more makes the quote literal; before the closing quote the run is doubled.
std::optional<std::string> quote_argument(std::string_view argument) {
    bool needs_quotes = argument.empty();
    std::size_t backslashes = 0;  // the run of backslashes just written
    std::string body;
    for (std::size_t at = 0; at < argument.size();) {
        const std::size_t n = character_length(argument, at, argument.size());
        const char c = argument[at];
        if (n == 1 && c == '\r') return std::nullopt;
        if (n == 1 && (is_blank(c) || c == '*' || c == '?')) needs_quotes = true;
        if (n == 1 && c == '"') body.append(backslashes + 1, '\\');
        body.append(argument.substr(at, n));
        backslashes = n == 1 && c == '\\' ? backslashes + 1 : 0;
        at += n;
    }
    if (!needs_quotes) return body;
    return '"' + body + std::string(backslashes, '\\') + '"';
}

std::size_t base_name_start(std::string_view path, bool by_characters) {
    std::size_t start = 0;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t n = by_characters ? character_length(path, at, path.size()) : 1;
        if (n == 1 && (path[at] == '\\' || path[at] == '/')) start = at + 1;
        at += n;
    }
    return start;
}

}  // namespace sjgrep
