// Test support: token strings as readable text, and tokenizing a text the way the compile
// driver does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "regex/engine.h"
#include "regex/tokens.h"

namespace sjgrep::test {

// Shows a token string in expression syntax: every token as the text that writes it, literal
// bytes that would read as syntax with a backslash, other bytes outside printable ASCII as
// \xNN. So "[\]]" is a class holding `]`, and "[]\]" an empty class and a literal `]`.
inline std::string token_text(const std::uint8_t* tokens) {
    std::string out;
    bool in_class = false;
    for (const std::uint8_t* p = tokens; *p != 0; ++p) {
        switch (*p) {
            case TOK_EMPTY:
                // In a class body the same code stands for the byte 0.
                out += in_class ? "\\0" : "~";
                continue;
            case TOK_CLASS:
                out += "[";
                in_class = true;
                continue;
            case TOK_BOL:
                out += "^";
                continue;
            case TOK_EOL:
                out += "$";
                continue;
            case TOK_ANY:
                out += ".";
                continue;
            case TOK_NEGATE:
                out += "^";
                continue;
            case TOK_CLASS_END:
                out += "]";
                in_class = false;
                continue;
            case TOK_OPEN:
                out += "(";
                continue;
            case TOK_CLOSE:
                out += ")";
                continue;
            case TOK_RANGE:
                out += "-";
                continue;
            case TOK_WORD_START:
                out += "\\<";
                continue;
            case TOK_WORD_END:
                out += "\\>";
                continue;
            case TOK_ALT:
                out += "|";
                continue;
            case TOK_STAR:
                out += "*";
                continue;
            case TOK_PLUS:
                out += "+";
                continue;
            case TOK_QUEST:
                out += "?";
                continue;
            case TOK_WORD_CHAR:
                out += "\\w";
                continue;
            default:
                break;
        }
        if (std::strchr("()*+?.^$|[]-\\~", *p) != nullptr) {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p >= 0x20 && *p < 0x7F) {
            out += static_cast<char>(*p);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", *p);
            out += hex;
        }
    }
    return out;
}

inline std::string token_text(const std::string& tokens) {
    return token_text(reinterpret_cast<const std::uint8_t*>(tokens.c_str()));
}

// Tokenizes `text` (a 0 byte in it is a character) as the compile driver does. Returns the
// token string (up to its NUL).
inline std::string tokenize(regex_engine& engine, const std::string& text) {
    std::string buffer(token_room(text.size()), '\0');
    buffer.replace(0, text.size(), text);
    const std::size_t length =
        sjgrep::tokenize(engine, reinterpret_cast<std::uint8_t*>(buffer.data()), text.size());
    buffer.resize(length);
    return buffer;
}

}  // namespace sjgrep::test
