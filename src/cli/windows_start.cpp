// The start-up code of the Windows build (windows_start.h). The patterns are matched by the
// system's directory search (FindFirstFileW and FindNextFileW, DOS find-first and find-next).
//
// The command line is UTF-16 text. Each of its characters that CP932 holds under a code of its
// own is converted before the split; the others are set aside, a mark in their place, and put
// back in each argument after the split: a character that CP932 holds under another code (a
// pasted ¥ is 0x5C, 〜 is ～, as under -u) must not be taken for a backslash by the split, and an
// argument that holds a character without any CP932 form is refused, naming the argument and
// the character, rather than reaching the search as a '?' that matches any character.
#include "cli/windows_start.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/driver.h"
#include "common/io.h"
#include "common/sjis.h"
#include "common/win32_text.h"

namespace sjgrep {
namespace {

std::string program_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD got =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) return std::string();
        if (got < buffer.size()) return utf16_to_cp932(std::wstring_view(buffer.data(), got));
        buffer.resize(buffer.size() * 2);
    }
}

// Ordinary files only: no directories, hidden or system files.
std::vector<std::string> matching_files(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(cp932_to_utf16(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    constexpr DWORD passed_over =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if ((found.dwFileAttributes & passed_over) != 0) continue;
        names.push_back(utf16_to_cp932(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Stands for a set-aside character: a lead byte before a byte that is no trail byte, which no
// converted text holds, and which the split takes for two ordinary characters.
constexpr std::string_view set_aside_mark = "\x81\x7F";

bool mark_at(std::string_view text, std::size_t at) {
    return text.substr(at, set_aside_mark.size()) == set_aside_mark;
}

// The length of the character at text[at], a mark being one.
std::size_t marked_length(std::string_view text, std::size_t at) {
    if (mark_at(text, at)) return set_aside_mark.size();
    return is_lead_byte(static_cast<std::uint8_t>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// The command line in CP932 with the characters that CP932 holds under no code of their own
// set aside, in their order.
struct marked_line {
    std::string text;
    std::vector<char32_t> set_aside;
};

marked_line mark_command_line(std::wstring_view line) {
    marked_line marked;
    for (std::size_t at = 0; at < line.size();) {
        const char32_t c = next_code_point(line, at);
        std::string form;
        if (append_cp932_form(c, form) == cp932_form::plain) {
            marked.text += form;
        } else {
            marked.text += set_aside_mark;
            marked.set_aside.push_back(c);
        }
    }
    return marked;
}

std::size_t marks_in(std::string_view text) {
    std::size_t marks = 0;
    for (std::size_t at = 0; at < text.size(); at += marked_length(text, at)) {
        if (mark_at(text, at)) ++marks;
    }
    return marks;
}

// One argument with its set-aside characters put back in the forms CP932 holds them under, and
// the offsets of those forms that are a byte below 0x80 (typed_arguments). `missing` is the
// first character that CP932 has no form for, or 0.
struct restored_argument {
    std::string text;
    std::vector<std::size_t> ascii_from_beyond;
    char32_t missing = 0;
};

// `next` is the place in `set_aside` of the argument's first mark; it moves past its last.
restored_argument put_back(std::string_view marked, const std::vector<char32_t>& set_aside,
                           std::size_t& next) {
    restored_argument restored;
    for (std::size_t at = 0; at < marked.size();) {
        const std::size_t length = marked_length(marked, at);
        if (!mark_at(marked, at)) {
            restored.text.append(marked.substr(at, length));
        } else {
            const char32_t c = next < set_aside.size() ? set_aside[next] : U'?';
            ++next;
            const std::size_t offset = restored.text.size();
            if (append_cp932_form(c, restored.text) == cp932_form::none) {
                if (restored.missing == 0) restored.missing = c;
            } else if (restored.text.size() == offset + 1 &&
                       static_cast<std::uint8_t>(restored.text[offset]) < 0x80) {
                restored.ascii_from_beyond.push_back(offset);
            }
        }
        at += length;
    }
    return restored;
}

int refuse_argument(int number, char32_t missing) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing));
    const std::string message =
        "sjgrep: argument " + std::to_string(number) + ": " + code + " has no Shift-JIS form\n";
    write_exact(STDERR_HANDLE, message.data(), message.size());
    return 2;
}

}  // namespace

int run_windows_command_line() {
    const marked_line line = mark_command_line(GetCommandLineW());
    const std::string_view tail = command_tail(line.text);
    std::size_t next =
        marks_in(std::string_view(line.text).substr(0, line.text.size() - tail.size()));
    std::vector<std::string> arguments{program_path()};
    typed_arguments typed;
    typed.ascii_from_beyond.emplace_back();
    int number = 0;
    for (command_argument& argument : split_command_tail(tail)) {
        ++number;
        restored_argument restored = put_back(argument.text, line.set_aside, next);
        if (restored.missing != 0) return refuse_argument(number, restored.missing);
        argument.text = std::move(restored.text);
        const std::vector<std::string> expanded = expand_argument(argument, matching_files);
        // A file name holds no '*' or '?': a pattern that comes back as typed matched nothing.
        const bool as_typed = !argument.pattern || expanded == std::vector{argument.text};
        for (const std::string& text : expanded) {
            arguments.push_back(text);
            typed.ascii_from_beyond.push_back(as_typed ? restored.ascii_from_beyond
                                                       : std::vector<std::size_t>{});
        }
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return run_sjgrep(static_cast<int>(arguments.size()), argv.data(), typed);
}

}  // namespace sjgrep
