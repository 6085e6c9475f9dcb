// The wildcard matcher of wildcard.h. A '*' remembers where it stood, and a later mismatch
// takes one more byte into the last '*': so the walk never backtracks further than that.
#include "common/wildcard.h"

#include <cstdint>
#include <cstring>

#include "common/sjis.h"

namespace sjgrep {
namespace {

// The length of the character at `p`: 2 for a lead byte before a trail byte when characters
// are walked, else 1.
std::size_t char_length(const char* p, bool by_characters) {
    return by_characters && is_lead_byte(static_cast<std::uint8_t>(p[0])) &&
                   is_trail_byte(static_cast<std::uint8_t>(p[1]))
               ? 2
               : 1;
}

bool in_class(const char* name, std::size_t length, unsigned char c) {
    const auto is = [&](const char* wanted) {
        return std::strlen(wanted) == length && std::memcmp(name, wanted, length) == 0;
    };
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool print = c >= 0x20 && c < 0x7F;
    if (is("alpha")) return upper || lower;
    if (is("digit")) return digit;
    if (is("alnum")) return upper || lower || digit;
    if (is("upper")) return upper;
    if (is("lower")) return lower;
    if (is("space")) return c == ' ' || (c >= '\t' && c <= '\r');
    if (is("blank")) return c == ' ' || c == '\t';
    if (is("punct")) return print && c != ' ' && !upper && !lower && !digit;
    if (is("xdigit")) return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (is("cntrl")) return c < 0x20 || c == 0x7F;
    if (is("print")) return print;
    if (is("graph")) return print && c != ' ';
    return false;
}

// A set starting after its '['. Returns the byte after its ']' and whether `c` is in it, or
// null when the set has no end (the '[' is then an ordinary byte).
const char* match_set(const char* p, unsigned char c, bool& matched) {
    bool negated = false;
    if (*p == '!' || *p == '^') {
        negated = true;
        ++p;
    }
    bool found = false;
    bool first = true;
    for (;;) {
        if (*p == '\0') return nullptr;
        if (*p == ']' && !first) break;
        first = false;
        if (*p == '[' && p[1] == ':') {
            const char* end = std::strstr(p + 2, ":]");
            if (end != nullptr) {
                if (in_class(p + 2, static_cast<std::size_t>(end - (p + 2)), c)) found = true;
                p = end + 2;
                continue;
            }
        }
        unsigned char low = static_cast<unsigned char>(*p);
        if (low == '\\' && p[1] != '\0') low = static_cast<unsigned char>(*++p);
        ++p;
        unsigned char high = low;
        if (*p == '-' && p[1] != ']' && p[1] != '\0') {
            ++p;
            high = static_cast<unsigned char>(*p);
            if (high == '\\' && p[1] != '\0') high = static_cast<unsigned char>(*++p);
            ++p;
        }
        if (c >= low && c <= high) found = true;
    }
    matched = found != negated;
    return p + 1;
}

}  // namespace

bool wildcard_matches(const char* pattern, const char* name, bool by_characters) {
    const char* p = pattern;
    const char* n = name;
    const char* star_pattern = nullptr;  // the pattern after the last '*'
    const char* star_name = nullptr;     // where the name stood when that '*' was met
    for (;;) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            star_pattern = p;
            star_name = n;
            continue;
        }
        bool step = false;  // the pattern's next element takes the name's next character
        const char* after = p + 1;
        std::size_t taken = 1;  // the bytes of the name that it takes
        const std::size_t pattern_char = char_length(p, by_characters);
        if (*p == '\0') {
            if (*n == '\0') return true;
        } else if (pattern_char == 2) {
            step = p[0] == n[0] && p[1] == n[1];
            after = p + 2;
            taken = 2;
        } else if (*n != '\0') {
            const unsigned char c = static_cast<unsigned char>(*n);
            if (*p == '?') {
                step = true;
                taken = char_length(n, by_characters);
            } else if (*p == '[') {
                bool matched = false;
                const char* end = match_set(p + 1, c, matched);
                if (end == nullptr) {
                    step = c == '[';
                } else {
                    step = matched;
                    after = end;
                }
            } else if (*p == '\\') {
                // A lone '\' at the end of the pattern matches nothing.
                step = p[1] != '\0' && static_cast<unsigned char>(p[1]) == c;
                after = p + 2;
            } else {
                step = static_cast<unsigned char>(*p) == c;
            }
        }
        if (step) {
            p = after;
            n += taken;
            continue;
        }
        if (star_pattern == nullptr || *star_name == '\0') return false;
        p = star_pattern;
        star_name += char_length(star_name, by_characters);
        n = star_name;
    }
}

}  // namespace sjgrep
