// Shell wildcard matching of a name by characters: '*' any run of characters, '?' any one
// character, '[...]' a set of characters ('!' or '^' negates it, ranges, [:class:] names of
// ASCII classes), '\' makes the next character plain; '/' and a leading '.' are ordinary.
//
// A character is a CP932 double-byte character (a lead byte and its trail byte), so that a
// trail byte 0x5C (表, ソ, 能) is never taken for '\', or a UTF-8 sequence; any other byte is a
// character of its own. Pattern and name are walked alike, so that the same text is the same
// run of characters in both.
#pragma once

namespace sjgrep {

enum class name_text { cp932, utf8 };

struct wildcard_rules {
    name_text text = name_text::cp932;
    // Letters match in either case (ASCII, and in CP932 the full-width Latin, Greek and
    // Cyrillic letters), as the file systems of Windows compare names.
    bool fold_case = false;
};

bool wildcard_matches(const char* pattern, const char* name, wildcard_rules rules);

// The rules for a name as the system gives it: UTF-8 when both pattern and name are valid
// UTF-8, else CP932; `fold_case` as given.
wildcard_rules rules_for(const char* pattern, const char* name, bool fold_case);

}  // namespace sjgrep
