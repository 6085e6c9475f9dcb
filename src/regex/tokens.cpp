// The first compile stage: rewrites an expression text in place into a token string, one
// element per call, and provides the navigation over token strings (atoms, alternatives,
// classes) and the wrapping into the outer group that the later stages work on.
//
// Bounds: tokenizing reads the text up to its end, which it keeps as the bytes move, and
// writes at most token_room(length) bytes: escapes shorten the text, and only a 0 byte of the
// expression lengthens it (to a class of one member), so the token string holds no 0 byte of
// its own. Every walk over a token string stops at its NUL, whatever bytes come before it, so
// one left malformed by an error (a class start without an end, an unclosed group) is never
// read past. Wrapping writes at most wrap_room(length) bytes.
#include "regex/tokens.h"

#include <cstring>

#include "common/sjis.h"

namespace sjgrep {

namespace {

// Bytes whose value is a token code. In the text (or made by an escape that is read again)
// they are rejected, because they would act as tokens: a class start without an end would
// send the navigation looking for a class end that is not there.
bool is_token_code(std::uint8_t b) {
    return (b >= TOK_EMPTY && b <= TOK_ANY) || (b >= TOK_NEGATE && b <= max_token_code);
}

// The token of a metacharacter outside a class, or 0 for any other byte.
std::uint8_t metachar_token(std::uint8_t b) {
    switch (b) {
        case '(':
            return TOK_OPEN;
        case ')':
            return TOK_CLOSE;
        case '*':
            return TOK_STAR;
        case '+':
            return TOK_PLUS;
        case '?':
            return TOK_QUEST;
        case '.':
            return TOK_ANY;
        case '^':
            return TOK_BOL;
        case '$':
            return TOK_EOL;
        case '|':
            return TOK_ALT;
        default:
            return 0;
    }
}

// The one byte a letter escape stands for, or 0 when the byte after `\` is no escape letter.
std::uint8_t letter_escape(std::uint8_t b) {
    switch (b) {
        case '<':
            return TOK_WORD_START;
        case '>':
            return TOK_WORD_END;
        case 'w':
            return TOK_WORD_CHAR;
        case 'b':
            return 8;
        case 't':
            return 9;
        case 'n':
            return 10;
        case 'f':
            return 12;
        case 'r':
            return 13;
        default:
            return 0;
    }
}

enum class escape_outcome {
    final_byte,  // the result byte stands as it is
    read_again,  // the byte now at the escape's place is to be converted as if written there
    at_end,      // `\` was the last byte: nothing converted
};

// Whether an octal result is read again (in the text and in classes) or taken as it is (the
// trail byte of a double-byte character written as two octal escapes).
enum class octal_result { read_again, taken_as_is };

// The expression text being rewritten in place: its bytes up to end(), where a NUL stands
// after them. A 0 byte before the end is a character of the expression. Escapes shorten the
// text; a 0 byte outside a class lengthens it, since it becomes a class of one member.
class text_in_place {
  public:
    text_in_place(std::uint8_t* text, std::size_t length) : end_(text + length) { *end_ = 0; }

    std::uint8_t* end() const { return end_; }
    bool at_end(const std::uint8_t* p) const { return p == end_; }
    // Removes `count` bytes at `at`; the rest and the NUL move down.
    void erase(std::uint8_t* at, std::size_t count) {
        std::memmove(at, at + count, static_cast<std::size_t>(end_ - at) - count + 1);
        end_ -= count;
    }
    // Opens `count` bytes at `at`; the rest and the NUL move up.
    void open(std::uint8_t* at, std::size_t count) {
        std::memmove(at + count, at, static_cast<std::size_t>(end_ - at) + 1);
        end_ += count;
    }

  private:
    std::uint8_t* end_;
};

// Converts the escape at p (p[0] is `\`) into its one result byte at p; the rest of the string
// moves down over the bytes the escape no longer needs.
escape_outcome convert_escape(regex_engine& engine, text_in_place& text, std::uint8_t* p,
                              octal_result octal) {
    if (text.at_end(p + 1)) {
        engine.re_error = RE_TRAILING_ESC;
        return escape_outcome::at_end;
    }
    const std::uint8_t c = p[1];
    if (is_lead_byte(c) || c == 0) {
        // The escape covers the whole double-byte character: dropping the `\` leaves the pair
        // to be read as one character, so its trail byte never acts as a metacharacter. An
        // escaped 0 byte is the character 0, as the byte alone is.
        text.erase(p, 1);
        return octal == octal_result::read_again ? escape_outcome::read_again
                                                 : escape_outcome::final_byte;
    }
    if (const std::uint8_t letter = letter_escape(c)) {
        p[0] = letter;
        text.erase(p + 1, 1);
        return escape_outcome::final_byte;
    }
    if (is_octal_digit(c)) {
        unsigned value = 0;
        std::size_t digits = 0;
        while (digits < 3 && is_octal_digit(p[1 + digits])) {
            value = value * 8 + (p[1 + digits] - '0');
            ++digits;
        }
        p[0] = static_cast<std::uint8_t>(value & 0xFF);
        text.erase(p + 1, digits);
        if (octal == octal_result::taken_as_is) return escape_outcome::final_byte;
        // A lead byte written in octal may take its trail byte from the next escape, so that a
        // double-byte character can be written as two octal escapes.
        if (is_lead_byte(p[0]) && !text.at_end(p + 1) && p[1] == '\\') {
            convert_escape(engine, text, p + 1, octal_result::taken_as_is);
        }
        return escape_outcome::read_again;
    }
    p[0] = c;
    text.erase(p + 1, 1);
    if (is_token_code(c)) engine.re_error = RE_SYNTAX;
    return escape_outcome::final_byte;
}

// Converts the class that starts at the `[` at p; returns the position after its class end,
// or the text's end when the class has none.
std::uint8_t* tokenize_class(regex_engine& engine, text_in_place& text, std::uint8_t* p) {
    *p = TOK_CLASS;
    std::uint8_t* q = p + 1;
    if (!text.at_end(q) && *q == '^') *q++ = TOK_NEGATE;
    for (;;) {
        if (text.at_end(q)) {
            engine.re_error = RE_SYNTAX;
            return q;
        }
        const std::uint8_t b = *q;
        if (b == ']') {
            *q = TOK_CLASS_END;
            return q + 1;
        }
        if (b == '\\') {
            // An at-end escape leaves the end next, which then reports the class without end.
            if (convert_escape(engine, text, q, octal_result::read_again) !=
                escape_outcome::read_again) {
                ++q;
            }
            continue;
        }
        if (is_lead_byte(b)) {
            // The pair is one member; its second byte is not checked against the trail range,
            // but it must not end the string, be a 0 byte or act as a token code.
            if (text.at_end(q + 1)) {
                engine.re_error = RE_SYNTAX;
                return q + 1;
            }
            if (q[1] == 0 || is_token_code(q[1])) engine.re_error = RE_SYNTAX;
            // A 0 byte after it is converted still, so that no 0 byte stays in the tokens.
            q += q[1] == 0 ? 1 : 2;
            continue;
        }
        if (b == '-') {
            *q = TOK_RANGE;
        } else if (b == 0) {
            *q = TOK_NUL_MEMBER;
        } else if (is_token_code(b)) {
            engine.re_error = RE_SYNTAX;
        }
        ++q;
    }
}

// Rewrites the element that starts at p (before the text's end) in place and returns the
// position of the next unconverted byte, which may be p itself after an octal escape.
std::uint8_t* tokenize_step(regex_engine& engine, text_in_place& text, std::uint8_t* p) {
    const std::uint8_t b = *p;
    if (b == 0) {
        // The character 0: a class that holds it alone.
        text.open(p + 1, 2);
        p[0] = TOK_CLASS;
        p[1] = TOK_NUL_MEMBER;
        p[2] = TOK_CLASS_END;
        return p + 3;
    }
    if (const std::uint8_t token = metachar_token(b)) {
        *p = token;
        return p + 1;
    }
    if (b == '[') return tokenize_class(engine, text, p);
    if (b == '\\') {
        return convert_escape(engine, text, p, octal_result::read_again) ==
                       escape_outcome::read_again
                   ? p
                   : p + 1;
    }
    if (is_lead_byte(b)) {
        if (!text.at_end(p + 1) && is_trail_byte(p[1])) return p + 2;
        engine.re_error = RE_BROKEN_CHAR;
        return p + 1;
    }
    if (is_token_code(b)) engine.re_error = RE_SYNTAX;
    return p + 1;
}

}  // namespace

void erase_bytes(std::uint8_t* at, std::size_t count) {
    const std::size_t rest = std::strlen(reinterpret_cast<const char*>(at + count));
    std::memmove(at, at + count, rest + 1);
}

std::uint8_t* find_class_end(std::uint8_t* p) {
    std::uint8_t* q = p + 1;
    while (*q != 0 && *q != TOK_CLASS_END)
        ++q;
    return q;
}

std::uint8_t* tokenize_element(regex_engine& engine, std::uint8_t* text, std::size_t length,
                               std::size_t& rest) {
    text_in_place in_place(text, length);
    std::uint8_t* after = text;
    // An octal escape read again leaves the element's first byte to convert once more.
    do {
        after = tokenize_step(engine, in_place, text);
    } while (after == text && !in_place.at_end(text));
    rest = static_cast<std::size_t>(in_place.end() - after);
    return after;
}

std::size_t tokenize(regex_engine& engine, std::uint8_t* text, std::size_t length) {
    text_in_place in_place(text, length);
    for (std::uint8_t* p = text; !in_place.at_end(p);)
        p = tokenize_step(engine, in_place, p);
    return static_cast<std::size_t>(in_place.end() - text);
}

std::uint8_t* skip_atom(regex_engine& engine, std::uint8_t* p) {
    constexpr int max_open_groups = 7;
    int open_groups = 0;
    std::uint8_t* q = p;
    for (;;) {
        switch (*q) {
            case 0:
                engine.re_error = RE_SYNTAX;
                return nullptr;
            case TOK_CLASS:
                q = find_class_end(q);
                if (*q == 0) {
                    engine.re_error = RE_SYNTAX;
                    return nullptr;
                }
                ++q;
                break;
            case TOK_OPEN:
                if (++open_groups > max_open_groups) {
                    engine.re_error = RE_LIMIT;
                    return nullptr;
                }
                ++q;
                break;
            case TOK_CLOSE:
                // A close at p itself is an atom of one byte.
                --open_groups;
                ++q;
                break;
            default:
                q = next_unit(q);
                break;
        }
        if (open_groups <= 0) return q;
    }
}

std::uint8_t* skip_alternative(std::uint8_t* p) {
    int level = 0;
    std::uint8_t* q = p;
    for (;;) {
        switch (*q) {
            case 0:
                return q;
            case TOK_CLASS:
                q = skip_class(q);
                break;
            case TOK_OPEN:
                ++level;
                ++q;
                break;
            case TOK_CLOSE:
                if (level == 0) return q;
                --level;
                ++q;
                break;
            case TOK_ALT:
                if (level == 0) return q + 1;
                ++q;
                break;
            default:
                q = next_unit(q);
                break;
        }
    }
}

int wrap_expression(regex_engine& engine, std::uint8_t* out, const std::uint8_t* tokens,
                    bool word_mode) {
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(tokens));
    std::uint8_t* w = out;
    if (word_mode) {
        *w++ = TOK_OPEN;
        *w++ = TOK_WORD_START;
    }
    *w++ = TOK_OPEN;
    std::uint8_t* alternative = w;
    std::memcpy(w, tokens, length);
    w += length;
    std::uint8_t* own_close = w;
    *w++ = TOK_CLOSE;
    if (word_mode) {
        *w++ = TOK_WORD_END;
        *w++ = TOK_CLOSE;
    }
    *w = 0;

    // Anchor every top-level alternative that starts with `.*`: a match of it may as well
    // start at the line start, which spares the matcher a try at every position.
    int inserted = 0;
    for (;;) {
        if (alternative[0] == TOK_ANY && alternative[1] == TOK_STAR) {
            std::memmove(alternative + 1, alternative,
                         static_cast<std::size_t>(w - alternative) + 1);
            alternative[0] = TOK_BOL;
            ++w;
            ++own_close;
            ++inserted;
            engine.has_line_anchor = true;
        }
        std::uint8_t* next = skip_alternative(alternative);
        if (*next == 0 || (*next == TOK_CLOSE && next != own_close)) {
            // A `(` left open, or a `)` that closes no group of the expression.
            engine.re_error = RE_SYNTAX;
            return 0;
        }
        if (next == own_close) break;
        alternative = next;
    }
    return inserted + (word_mode ? 4 : 0);
}

}  // namespace sjgrep
