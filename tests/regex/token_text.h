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
    for (const std::uint8_t* p = tokens; *p != 0; ++p) {
        switch (*p) {
            case TOK_EMPTY:
                out += "~";
                continue;
            case TOK_CLASS:
                out += "[";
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

// Tokenizes `text` in place as the compile driver does: from the start until the byte at the
// current position is NUL. Returns the token string (up to its NUL).
inline std::string tokenize(regex_engine& engine, const std::string& text) {
    std::string buffer = text;
    auto* p = reinterpret_cast<std::uint8_t*>(buffer.data());
    while (*p != 0)
        p = tokenize_step(engine, p);
    return std::string(buffer.c_str());
}

}  // namespace sjgrep::test
