// The bytes of expression syntax that every compile stage, the record and the equivalence
// rewriter share: the token codes (in token strings, state lists and class item lists) and the
// tests on them.
#pragma once

#include <cstdint>

namespace sjgrep {

enum : std::uint8_t {
    TOK_EMPTY = 1,   // in a token string: what was a parenthesis or a bar, after graph building
    TOK_ACCEPT = 1,  // in a state list: the accept position
    // In a class body: the byte 0, which cannot stand for itself in a NUL-terminated body. A
    // 0 byte outside a class is written as a class that holds only this member.
    TOK_NUL_MEMBER = 1,
    TOK_CLASS = 2,
    TOK_BOL = 3,
    TOK_EOL = 4,
    TOK_ANY = 5,
    TOK_NEGATE = 14,
    TOK_CLASS_END = 15,
    TOK_OPEN = 16,
    TOK_CLOSE = 17,
    TOK_RANGE = 18,
    TOK_WORD_START = 19,
    TOK_WORD_END = 20,
    TOK_ALT = 21,
    TOK_STAR = 22,
    TOK_PLUS = 23,
    TOK_QUEST = 24,
    TOK_WORD_CHAR = 25,
};

inline bool is_operator_token(std::uint8_t b) {
    return b == TOK_STAR || b == TOK_PLUS || b == TOK_QUEST;
}

// The highest token code; every code is a control byte, below every trail byte, so that a
// double-byte literal position, whose kind is its trail byte, is never taken for a token kind.
constexpr std::uint8_t max_token_code = TOK_WORD_CHAR;
static_assert(max_token_code < 0x20);

// Digits of an octal escape (`\101`): one to three of them.
constexpr bool is_octal_digit(std::uint8_t b) {
    return b >= '0' && b <= '7';
}

}  // namespace sjgrep
