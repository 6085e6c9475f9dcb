// The first compile stage, which rewrites an expression text in place into a token string (of
// the codes in syntax.h), plus the navigation and wrapping that every later stage relies on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/sjis.h"
#include "regex/engine.h"
#include "regex/syntax.h"

namespace sjgrep {

// The bytes that tokenize may need for a text of `length` bytes: a 0 byte of the expression
// becomes three (a class of one member), and the token string is ended by a NUL.
constexpr std::size_t token_room(std::size_t length) {
    return 3 * length + 1;
}

// Rewrites the expression text of `length` bytes at `text` (a 0 byte among them is a character)
// in place into a NUL-terminated token string, element by element; `text` must hold
// token_room(length) bytes. Returns the token string's length. Errors go to re_error; the
// whole text is converted whatever errors are met, so the code of the last one stands.
std::size_t tokenize(regex_engine& engine, std::uint8_t* text, std::size_t length);

// Rewrites only the element at the start of the text of `length` bytes at `text` (which must
// hold token_room(length) bytes) as tokenize would, and returns the position after it; the
// `rest` bytes from there to the text's end are the text after the element as it was.
std::uint8_t* tokenize_element(regex_engine& engine, std::uint8_t* text, std::size_t length,
                               std::size_t& rest);

// The position just after the atom at p, or null with re_error set (-4, -6).
std::uint8_t* skip_atom(regex_engine& engine, std::uint8_t* p);

// The end of the alternative in which p stands: just after the next TOK_ALT of the same level,
// or the TOK_CLOSE that closes the level, or the NUL.
std::uint8_t* skip_alternative(std::uint8_t* p);

// Writes the wrapped token string into `out` and returns the bytes it added beyond the two of
// the outer group; on error sets re_error to -6 and returns 0. Under whole-word mode the
// expression is wrapped once more, between \< and \>. `out` must hold
// wrap_room(length of tokens) bytes: the wrap is written before any length check.
int wrap_expression(regex_engine& engine, std::uint8_t* out, const std::uint8_t* tokens,
                    bool word_mode);

// Bytes that wrap_expression may write for a token string of `length` bytes: the outer group
// and the word markers (6), the NUL, and one TOK_BOL per top-level alternative that starts
// with `.*` (each such alternative takes at least 3 bytes with its bar, the last 2).
constexpr std::size_t wrap_room(std::size_t length) {
    return length + 7 + (length + 1) / 3;
}

// The unit after the one at p: a double-byte character is two bytes, unless its second byte is
// the NUL (only in a string that failed to tokenize), any other byte one.
inline std::uint8_t* next_unit(std::uint8_t* p) {
    return p + ((is_lead_byte(*p) && p[1] != 0) ? 2 : 1);
}

// The position of the TOK_CLASS_END of the class whose TOK_CLASS is at p, or of the NUL when
// the class has no end.
std::uint8_t* find_class_end(std::uint8_t* p);

// The position after that class, or the NUL when it has no end.
inline std::uint8_t* skip_class(std::uint8_t* p) {
    std::uint8_t* end = find_class_end(p);
    return *end == 0 ? end : end + 1;
}

// Removes `count` bytes at `at` from a NUL-terminated string, moving the rest and its NUL
// down. The removed bytes must lie before the NUL.
void erase_bytes(std::uint8_t* at, std::size_t count);

}  // namespace sjgrep
