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

bool escaped_quote_at(std::string_view text, std::size_t at, std::size_t end) {
    return text[at] == '\\' && at + 1 < end && text[at + 1] == '"';
}

}  // namespace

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
        bool escaped = false;  // held a backslash-quote pair
        bool wildcard = false;
        while (at < end) {
            const std::size_t n = character_length(tail, at, end);
            if (n == 2) {
                argument.text.append(tail.substr(at, 2));
                at += 2;
                continue;
            }
            const char c = tail[at];
            if (escaped_quote_at(tail, at, end)) {
                argument.text.push_back('"');
                escaped = true;
                at += 2;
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

std::vector<std::string> expand_patterns(const std::vector<command_argument>& arguments,
                                         const pattern_search& search) {
    std::vector<std::string> out;
    for (const command_argument& argument : arguments) {
        if (!argument.pattern) {
            out.push_back(argument.text);
            continue;
        }
        const std::vector<std::string> names = search(argument.text);
        if (names.empty()) {
            out.push_back(argument.text);
            continue;
        }
        const std::string directory = pattern_directory(argument.text);
        for (const std::string& name : names)
            out.push_back(directory + name);
    }
    return out;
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

std::optional<std::string> quote_argument(std::string_view argument) {
    bool needs_quotes = argument.empty();
    bool ends_in_backslash = false;  // a '\' of its own at the end
    std::string body;
    for (std::size_t at = 0; at < argument.size();) {
        const std::size_t n = character_length(argument, at, argument.size());
        const char c = argument[at];
        if (n == 1 && c == '\r') return std::nullopt;
        if (n == 1 && (is_blank(c) || c == '*' || c == '?')) needs_quotes = true;
        if (n == 1 && c == '"') body.push_back('\\');
        body.append(argument.substr(at, n));
        ends_in_backslash = n == 1 && c == '\\';
        at += n;
    }
    if (!needs_quotes) return body;
    if (ends_in_backslash) return std::nullopt;
    return '"' + body + '"';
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
