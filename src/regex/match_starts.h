// What a match of a compiled record must start with, for the scanners' prefilters: a line that
// holds none of these byte strings gets no match from re_match, and no failure either, so a
// scanner may pass over it without calling the matcher.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "regex/record.h"

namespace sjgrep {

// One- or two-byte strings, each ended by a 0 byte: every match starts with one of them.
struct match_starts {
    static constexpr int max_count = 7;
    char text[max_count][3] = {};
    int count = 0;
};

// The strings of a record whose first state is a table or a class scan, when there are few
// enough of them. False when the record's first state allows too many start bytes, starts with
// a literal run (whose required literals serve better), or has a position that can match
// without a start byte: `^`, `$`, or `\>` at the end of the text.
bool find_match_starts(compiled_expr record, match_starts& out);

// Byte strings of up to max_length bytes, each ended by a 0 byte: every match starts with one
// of them. They follow the record's states over the first few characters, so they are longer
// and rarer than the start strings.
struct match_prefixes {
    static constexpr int max_count = 64;
    static constexpr int max_length = 8;
    char text[max_count][max_length + 1] = {};
    int count = 0;
};

// The prefixes of a record whose states, over the first `min_length` bytes of a match, hold
// only literals, plain classes and literal runs. False when the record starts with a literal
// run, a position can match without taking a byte at the start, a class has a range or is
// negated, or there would be too many strings. A text that holds none of them gets no match
// from re_match.
bool find_match_prefixes(compiled_expr record, std::size_t min_length, match_prefixes& out);

// Every string a record matches, when there are few and short ones: at most max_count
// strings of at most max_length bytes (up to 64), none empty. A record matches at a start just
// where one of them begins there, and its longest match is the longest of those. False when
// the record's states hold an anchor, a word boundary, a range of double-byte characters, a
// negated class, `.` or a loop, or would match more or longer strings.
bool find_whole_matches(compiled_expr record, std::size_t max_count, std::size_t max_length,
                        std::vector<std::string>& out);

// The text of a record that is one literal run leading straight to accept (an expression that
// is a plain string), or null. From each candidate start its match takes one step.
const char* whole_literal(compiled_expr record);

}  // namespace sjgrep
