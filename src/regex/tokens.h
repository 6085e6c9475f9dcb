// Expression syntax: the token codes and the first compile stage, which rewrites an expression
// text in place into a token string, plus the navigation and wrapping that every later stage
// relies on.
#pragma once

#include <cstdint>

#include "regex/engine.h"

namespace sjgrep {

enum : std::uint8_t {
    TOK_EMPTY = 1,  // in a token string: what was a parenthesis or a bar, after graph building
    TOK_ACCEPT = 1, // in a state list: the accept position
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

// Rewrites the element that starts at p in place and returns the position of the next
// unconverted byte (which may be p itself after an octal escape). Errors go to re_error; the
// caller goes on until the byte at the position is NUL.
std::uint8_t* tokenize_step(regex_engine& engine, std::uint8_t* p);

// The position just after the atom at p, or null with re_error set (-4, -6).
std::uint8_t* skip_atom(regex_engine& engine, std::uint8_t* p);

// The end of the alternative in which p stands: just after the next TOK_ALT of the same level,
// or the TOK_CLOSE that closes the level, or the NUL.
std::uint8_t* skip_alternative(std::uint8_t* p);

// Writes the wrapped token string into `out` and returns the bytes it added beyond the two of
// the outer group; on error sets re_error to -6 and returns 0. `out` must hold the token
// string's length plus 6 plus one byte per top-level alternative.
int wrap_expression(regex_engine& engine, std::uint8_t* out, const std::uint8_t* tokens);

}  // namespace sjgrep
