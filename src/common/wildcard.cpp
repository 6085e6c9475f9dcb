// The wildcard matcher of wildcard.h. A '*' remembers where it stood, and a later mismatch
// takes one more character into the last '*': so the walk never backtracks further than that.
#include "common/wildcard.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/sjis.h"
#include "common/utf8.h"

namespace sjgrep {
namespace {

// One character: its code (a byte; lead << 8 | trail for a CP932 double-byte character; the
// code point of a UTF-8 sequence) and the bytes it takes.
struct character {
    std::uint32_t code = 0;
    std::size_t length = 1;
};

character char_at(const char* p, name_text text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(p[i]); };
    if (text == name_text::cp932) {
        if (is_lead_byte(byte(0)) && is_trail_byte(byte(1)))
            return character{static_cast<std::uint32_t>(byte(0) << 8 | byte(1)), 2};
        return character{byte(0), 1};
    }
    std::size_t available = 0;  // up to the longest sequence, and not past the end
    while (available < 4 && p[available] != '\0')
        ++available;
    const std::size_t length = utf8_sequence_length(std::string_view(p, available));
    if (length <= 1) return character{byte(0), 1};
    std::uint32_t code = byte(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = code << 6 | (byte(i) & 0x3F);
    return character{code, length};
}

// The lower and upper case of a letter (the letter itself twice for any other character).
struct cases {
    std::uint32_t lower, upper;
};

cases cases_of(std::uint32_t c, name_text text) {
    if (c >= 'A' && c <= 'Z') return {c + 0x20, c};
    if (c >= 'a' && c <= 'z') return {c, c - 0x20};
    if (text == name_text::cp932) {
        // Full-width Latin and Greek: a fixed distance between the cases.
        if (c >= 0x8260 && c <= 0x8279) return {c + 0x21, c};
        if (c >= 0x8281 && c <= 0x829A) return {c, c - 0x21};
        if (c >= 0x839F && c <= 0x83B6) return {c + 0x20, c};
        if (c >= 0x83BF && c <= 0x83D6) return {c, c - 0x20};
        // Cyrillic: the small letters step over 0x847F, which is no trail byte.
        if (c >= 0x8440 && c <= 0x8460) {
            const std::uint32_t i = c - 0x8440;
            return {0x8470 + i + (i >= 15 ? 1 : 0), c};
        }
        if ((c >= 0x8470 && c <= 0x847E) || (c >= 0x8480 && c <= 0x8491)) {
            const std::uint32_t i = c - 0x8470 - (c >= 0x8480 ? 1 : 0);
            return {c, 0x8440 + i};
        }
    }
    return {c, c};
}

bool same_character(std::uint32_t a, std::uint32_t b, const wildcard_rules& rules) {
    return a == b ||
           (rules.fold_case && cases_of(a, rules.text).lower == cases_of(b, rules.text).lower);
}

bool in_class(const char* name, std::size_t length, std::uint32_t c) {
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

// A member of a set at `p`, a character or, after '\', the character that follows; `p` moves
// past it.
std::uint32_t set_member(const char*& p, name_text text) {
    if (*p == '\\' && p[1] != '\0') ++p;
    const character member = char_at(p, text);
    p += member.length;
    return member.code;
}

// A set starting after its '['. Returns the byte after its ']' and whether `c` is in it, or
// null when the set has no end (the '[' is then an ordinary character).
const char* match_set(const char* p, std::uint32_t c, const wildcard_rules& rules, bool& matched) {
    bool negated = false;
    if (*p == '!' || *p == '^') {
        negated = true;
        ++p;
    }
    const cases c_cases = rules.fold_case ? cases_of(c, rules.text) : cases{c, c};
    bool found = false;
    bool first = true;
    for (;;) {
        if (*p == '\0') return nullptr;
        if (*p == ']' && !first) break;
        first = false;
        if (*p == '[' && p[1] == ':') {
            const char* end = std::strstr(p + 2, ":]");
            if (end != nullptr) {
                const auto name_length = static_cast<std::size_t>(end - (p + 2));
                if (in_class(p + 2, name_length, c_cases.lower) ||
                    in_class(p + 2, name_length, c_cases.upper))
                    found = true;
                p = end + 2;
                continue;
            }
        }
        const std::uint32_t low = set_member(p, rules.text);
        std::uint32_t high = low;
        if (*p == '-' && p[1] != ']' && p[1] != '\0') {
            ++p;
            high = set_member(p, rules.text);
        }
        for (const std::uint32_t variant : {c, c_cases.lower, c_cases.upper}) {
            if (variant >= low && variant <= high) found = true;
        }
    }
    matched = found != negated;
    return p + 1;
}

}  // namespace

bool wildcard_matches(const char* pattern, const char* name, wildcard_rules rules) {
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
        const character taken = char_at(n, rules.text);
        if (*p == '\0') {
            if (*n == '\0') return true;
        } else if (*n != '\0') {
            if (*p == '?') {
                step = true;
            } else if (*p == '[') {
                bool matched = false;
                const char* end = match_set(p + 1, taken.code, rules, matched);
                if (end == nullptr) {
                    step = taken.code == '[';
                } else {
                    step = matched;
                    after = end;
                }
            } else if (*p == '\\' && p[1] == '\0') {
                // A lone '\' at the end of the pattern matches nothing.
            } else {
                const char* plain = *p == '\\' ? p + 1 : p;
                const character wanted = char_at(plain, rules.text);
                step = same_character(wanted.code, taken.code, rules);
                after = plain + wanted.length;
            }
        }
        if (step) {
            p = after;
            n += taken.length;
            continue;
        }
        if (star_pattern == nullptr || *star_name == '\0') return false;
        p = star_pattern;
        star_name += char_at(star_name, rules.text).length;
        n = star_name;
    }
}

wildcard_rules rules_for(const char* pattern, const char* name, bool fold_case) {
    const bool utf8 = is_valid_utf8(pattern) && is_valid_utf8(name);
    return wildcard_rules{utf8 ? name_text::utf8 : name_text::cp932, fold_case};
}

}  // namespace sjgrep
