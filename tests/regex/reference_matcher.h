// Test support: a small matcher written apart from the compiled automaton, for differential
// tests. It works on an expression tree (which also renders itself as expression text) and on
// the byte offsets of the text, where each offset reads the character that starts there (a
// lead byte and the byte after it, or one byte), and computes by set simulation: backwards,
// every start from which a match can end somewhere; forwards, from such a start, every end a
// match can reach. Sets are lists of offsets and loops go round only on what is new, so a line
// of 100 KB costs about its length times the size of the expression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sjgrep::test {

// A member of a class: a single byte, or a range of single bytes; a double-byte character
// (lead * 256 + trail), or a range of them.
struct ref_member {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    bool double_byte = false;
};

struct ref_node {
    enum kind_t {
        literal,
        any,
        char_class,
        line_start,
        line_end,
        word_start,  // `\<`
        word_end,    // `\>`
        sequence,
        choice,
        star,
        plus,
        quest
    };
    kind_t kind = sequence;
    std::uint16_t code = 0;           // literal: a byte, or lead * 256 + trail
    bool negated = false;             // char_class
    std::vector<ref_member> members;  // char_class
    std::vector<ref_node> kids;       // sequence, choice: the parts; operators: one operand
};

// The expression text of a tree whose root is a choice of sequences (the top-level
// alternatives).
std::string render(const ref_node& node);

// The matches of the leftmost start at or after `search_offset`: its byte offset and every
// length a match from there can have (sorted, at least one), or found = false.
struct ref_result {
    bool found = false;
    std::size_t position = 0;
    std::vector<std::size_t> lengths;
};

// Matches the expression (a choice of sequences) against a line, under the system's rules:
// a lead byte and the byte after it are one character wherever a character is taken from the
// lead byte; no match starts on the second byte of a double-byte character, which is a trail
// byte after an odd run of lead bytes (the byte after a lead byte that is no trail byte, a
// broken pair, starts a match of its own); a lead byte that ends the text takes nothing; `.`
// takes neither CR nor LF; a negated class never takes CR, and it takes a double-byte
// character by its double-byte members alone (a single-byte range never covers one); `$`
// holds at the end of the text and before a CR that ends it; `^` holds at the line start; a
// top-level alternative that begins with `.*` is anchored at the line start.
//
// The zero-width tests at the candidate start itself, before anything is passed (those of the
// automaton's first state), are not those after it: there nothing but a zero-width atom that
// holds lets a match of length 0 exist at a lead byte or at the end of the text; `\<` and
// `\>` do not count the trail byte of a double-byte character before the start as a word
// character. After the start they read the bytes on either side as they are. Under word_mode
// a match must be one whole word of word_table's characters.
ref_result reference_match(const ref_node& expr, const std::string& text, std::size_t search_offset,
                           bool word_mode, const std::uint8_t* word_table);

// The tree of an expression text in the syntax the reference models: literals, `.`, classes,
// groups, `\<`, `^` and `*` `+` `?` on any of them, `|`, and `$` and `\>` ending a top-level
// alternative. False for any other text (other escapes, an empty alternative, a broken
// double-byte character in a literal), and for the forms whose meaning the compiler's rewrites
// of the token string decide: a top-level alternative that begins with a group whose first
// atom is `.` (`(.)*` becomes `.*`, which anchors it), and after a leading `.*` a group or a
// `.` with an operator.
bool parse_reference(const std::string& text, ref_node& out);

}  // namespace sjgrep::test
