// The reasons of a failed compile, and the place of the character at fault, found by walking
// the text as the tokenizer reads it: escapes, classes and double-byte characters.
#include "cli/expression_errors.h"

#include <vector>

#include "common/sjis.h"
#include "regex/engine.h"

namespace sjgrep {
namespace {

// A character at fault in the text: its place, counted in characters from 1, and what is
// wrong; none when the walk finds nothing.
struct fault {
    const char* what = nullptr;
    std::size_t place = 0;
};

// The first fault of the syntax: a class without its ], a ( without its ), a ) without its (.
fault syntax_fault(std::string_view text) {
    std::vector<std::size_t> open_groups;
    std::size_t place = 0;
    std::size_t class_start = 0;  // the place of the [ of the class the walk is in, else 0
    const auto* const end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    for (const auto* p = reinterpret_cast<const unsigned char*>(text.data()); p != end; ++p) {
        ++place;
        if (is_lead_byte(*p) && p + 1 != end) {
            ++p;
            continue;
        }
        if (*p == '\\') {
            if (p + 1 == end) break;
            ++p;
            continue;
        }
        if (class_start != 0) {
            if (*p == ']') class_start = 0;
            continue;
        }
        if (*p == '[') {
            class_start = place;
            // A ^ and a first ] belong to the class, as its first members.
            if (p + 1 != end && p[1] == '^') ++p, ++place;
        } else if (*p == '(') {
            open_groups.push_back(place);
        } else if (*p == ')') {
            if (open_groups.empty()) return fault{"unmatched )", place};
            open_groups.pop_back();
        }
    }
    if (class_start != 0) return fault{"class without ]", class_start};
    if (!open_groups.empty()) return fault{"unmatched (", open_groups.back()};
    return fault{};
}

// The first double-byte character whose second byte is not one.
fault broken_character(std::string_view text) {
    std::size_t place = 0;
    const auto* const end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    for (const auto* p = reinterpret_cast<const unsigned char*>(text.data()); p != end; ++p) {
        ++place;
        if (!is_lead_byte(*p)) continue;
        if (p + 1 == end || !is_trail_byte(p[1]))
            return fault{"a lead byte without its second byte", place};
        ++p;
    }
    return fault{};
}

}  // namespace

std::string expression_error(std::string_view text, int number, std::int16_t code) {
    const std::string which = "expression " + std::to_string(number);
    fault at;
    std::string reason;
    switch (code) {
        case RE_TOO_LONG:
            reason = which + " longer than 250 bytes";
            break;
        case RE_CLASS_FULL:
            reason = "too many classes in " + which;
            break;
        case RE_LIMIT:
            reason = "more than 7 groups open at once, or too many alternatives, in " + which;
            break;
        case RE_SYNTAX:
            at = syntax_fault(text);
            reason = (at.what != nullptr ? at.what : "an empty group under an operator") +
                     std::string(" in ") + which;
            break;
        case RE_BAD_RANGE:
            reason = "a range without a start or with a wrong end in a class of " + which;
            break;
        case RE_TRAILING_ESC:
            reason = "trailing backslash in " + which;
            break;
        case RE_BROKEN_CHAR:
            at = broken_character(text);
            reason = "a lead byte without its second byte in " + which;
            break;
        default:
            reason = "memory exhausted";
            break;
    }
    if (at.what != nullptr) reason += " at character " + std::to_string(at.place);
    return "sjgrep: " + reason + "\n";
}

}  // namespace sjgrep
