// The DOS command line: how the start-up code of the Windows build turns the command tail into
// the argument vector that the option loop reads, and the reverse, for a program that starts
// sjgrep.exe with given arguments.
//
// Everything here is portable and works on CP932 bytes, walking characters, so that the second
// byte of a double-byte character (0x5C in 表, for instance) is never taken for '\'. Only the
// search for the files that match a pattern is the platform's, handed in as a function.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sjgrep {

struct command_argument {
    std::string text;
    // An unquoted argument that holds '*' or '?' and no backslash-quote pair: a file pattern.
    bool pattern = false;
};

// Splits a command tail: arguments are separated by blanks and TABs and the tail ends at its
// CR; a '"' at the start of an argument quotes it up to the next '"' (or the end), the quotes
// removed; a '"' inside an unquoted argument ends it (the quote is dropped) and the text after
// it begins a new argument. Backslashes before a '"', inside or outside quotes, are read as the
// C runtime reads them: 2n of them give n backslashes and the quote keeps its meaning, 2n+1 give
// n backslashes and a literal '"'. The second byte of a double-byte character is never one of
// them, nor a quote.
std::vector<command_argument> split_command_tail(std::string_view tail);

// The directory part of a pattern as typed: everything up to its last '\', '/' or ':'.
std::string pattern_directory(std::string_view pattern);

// The base names of the ordinary files that match a pattern (no directories, hidden or system
// files), in the order the system's directory search gives them.
using pattern_search = std::function<std::vector<std::string>(const std::string& pattern)>;

// What one argument of the split puts in the argument vector: for a pattern, the names of the
// files that match it, each with the pattern's directory part in front; for a pattern that
// matches nothing and for any other argument, the argument as typed.
std::vector<std::string> expand_argument(const command_argument& argument,
                                         const pattern_search& search);

// The command tail of a full Windows command line: what follows the program's name, which is
// quoted or ends at the first blank or TAB.
std::string_view command_tail(std::string_view command_line);

// How to write one argument on a command line so that split_command_tail gives it back whole
// and never takes it for a pattern: quoted when it holds a blank, a TAB, '*' or '?' or is empty,
// with the backslashes before a quote written as the C runtime reads them. None for an argument
// that holds a CR, which ends the tail.
std::optional<std::string> quote_argument(std::string_view argument);

// Where the base name of a path starts: after its last '\' or '/'. With `by_characters` the
// path is walked as CP932 characters, so a second byte 0x5C is no separator; without, byte by
// byte (a path of the POSIX build may be UTF-8, whose bytes are no CP932 characters).
std::size_t base_name_start(std::string_view path, bool by_characters);

}  // namespace sjgrep
