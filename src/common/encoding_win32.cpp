// The conversions of encoding.h through the system's code page 932 and UTF-8 converters
// (MultiByteToWideChar and WideCharToMultiByte, by way of UTF-16), with the forms that iconv's
// CP932 gives the characters CP932 holds under another code (win32_text.h).
//
// The system's CP932 table is Microsoft's, as iconv's CP932 is, but it gives the single bytes
// 0x80, 0xA0 and 0xFD to 0xFF characters of its own: here they become U+FFFD, as with iconv.
#include <windows.h>

#include <cstring>
#include <string>

#include "common/encoding.h"
#include "common/sjis.h"
#include "common/win32_text.h"

namespace sjgrep {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the character that starts `p`: 2 for a lead byte with a byte after it, else 1.
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto b = static_cast<std::uint8_t>(text[at]);
    return is_lead_byte(b) && at + 1 < text.size() ? 2 : 1;
}

// A single byte that no character of CP932 is, as iconv's table has it.
bool is_bad_single(std::uint8_t b) {
    return b == 0x80 || b == 0xA0 || b >= 0xFD;
}

// The characters of [from, to), none of them a bad single byte: converted at once when the run
// is valid, else character by character, each invalid pair giving U+FFFD for its first byte and
// the walk going on behind that byte.
void append_run(std::string_view text, std::size_t from, std::size_t to, std::string& out) {
    std::wstring wide;
    if (from == to) return;
    if (to_utf16(cp932_code_page, text.substr(from, to - from), wide, true)) {
        append_utf16_as(CP_UTF8, wide, out);
        return;
    }
    std::size_t at = from;
    while (at < to) {
        const std::size_t n = character_length(text, at) > to - at ? 1 : character_length(text, at);
        if (to_utf16(cp932_code_page, text.substr(at, n), wide, true)) {
            append_utf16_as(CP_UTF8, wide, out);
            at += n;
        } else {
            out.append(replacement_character);
            ++at;
        }
    }
}

}  // namespace

// Character by character, so that the characters CP932 holds under another code (¥, 〜) take
// the forms iconv gives them on POSIX.
bool append_utf8_as_cp932(std::string_view text, std::string& out) {
    std::wstring wide;
    if (!to_utf16(CP_UTF8, text, wide, true)) return false;
    for (std::size_t at = 0; at < wide.size();) {
        if (append_cp932_form(next_code_point(wide, at), out) == cp932_form::none) return false;
    }
    return true;
}

// Runs of characters convert at once; a bad single byte, a lead byte cut by the end and a lead
// byte before a byte that cannot follow it give U+FFFD each.
void append_cp932_as_utf8(std::string_view text, std::string& out) {
    std::size_t run = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto b = static_cast<std::uint8_t>(text[at]);
        const bool lead = is_lead_byte(b);
        const bool cut = lead && (at + 1 >= text.size() ||
                                  !is_trail_byte(static_cast<std::uint8_t>(text[at + 1])));
        if (cut || (!lead && is_bad_single(b))) {
            append_run(text, run, at, out);
            out.append(replacement_character);
            run = ++at;
            continue;
        }
        at += lead ? 2 : 1;
    }
    append_run(text, run, text.size(), out);
}

// The console's output code page says it: 65001 is UTF-8.
void append_name_as_utf8(std::string_view name, std::string& out) {
    append_cp932_as_utf8(name, out);
}

bool locale_is_utf8() {
    return GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace sjgrep
