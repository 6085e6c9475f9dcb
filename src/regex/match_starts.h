// What a match of a compiled record must start with, for the scanners' prefilters: a line that
// holds none of these byte strings gets no match from re_match, and no failure either, so a
// scanner may pass over it without calling the matcher.
#pragma once

#include "regex/layout.h"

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

// The text of a record that is one literal run leading straight to accept (an expression that
// is a plain string), or null. Such a record can never fail: from each candidate start it takes
// one step.
const char* whole_literal(compiled_expr record);

}  // namespace sjgrep
