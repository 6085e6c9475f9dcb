// The conversions of encoding.h through the system's code page 932 and UTF-8 converters
// (MultiByteToWideChar and WideCharToMultiByte, by way of UTF-16).
//
// The system's CP932 table is Microsoft's, as iconv's CP932 is; it differs from iconv only where
// neither holds a character (a lead byte with a trail byte that no character has), which both
// turn into U+FFFD here.
#include <windows.h>

#include <cstring>
#include <string>

#include "common/encoding.h"
#include "common/sjis.h"

namespace sjgrep {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr UINT cp932 = 932;

// `text` in code page `from` as UTF-16; false when a byte is not valid there.
bool to_wide(UINT from, std::string_view text, std::wstring& out) {
    out.clear();
    if (text.empty()) return true;
    const int length = static_cast<int>(text.size());
    const int size =
        MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0) return false;
    out.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), size);
    return true;
}

void append_wide_as_utf8(const std::wstring& text, std::string& out) {
    if (text.empty()) return;
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    const std::size_t used = out.size();
    out.resize(used + static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data() + used, size, nullptr, nullptr);
}

// The length of the character that starts `p`: 2 for a lead byte with a byte after it, else 1.
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto b = static_cast<std::uint8_t>(text[at]);
    return is_lead_byte(b) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

bool append_utf8_as_cp932(std::string_view text, std::string& out) {
    std::wstring wide;
    if (!to_wide(CP_UTF8, text, wide)) return false;
    if (wide.empty()) return true;
    const int length = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(cp932, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr,
                                         0, nullptr, &lossy);
    if (size <= 0 || lossy) return false;
    const std::size_t used = out.size();
    out.resize(used + static_cast<std::size_t>(size));
    WideCharToMultiByte(cp932, WC_NO_BEST_FIT_CHARS, wide.data(), length, out.data() + used, size,
                        nullptr, &lossy);
    return true;
}

// A single byte that no character of CP932 is, for iconv's table as for the system's: the
// system gives 0x80, 0xA0 and 0xFD to 0xFF characters of its own, which iconv does not.
bool is_bad_single(std::uint8_t b) {
    return b == 0x80 || b == 0xA0 || b >= 0xFD;
}

// The characters of [from, to), none of them a bad single byte: converted at once when the run
// is valid, else character by character, each invalid pair giving U+FFFD for its first byte and
// the walk going on behind that byte.
void append_run(std::string_view text, std::size_t from, std::size_t to, std::string& out) {
    std::wstring wide;
    if (from == to) return;
    if (to_wide(cp932, text.substr(from, to - from), wide)) {
        append_wide_as_utf8(wide, out);
        return;
    }
    std::size_t at = from;
    while (at < to) {
        const std::size_t n = character_length(text, at) > to - at ? 1 : character_length(text, at);
        if (to_wide(cp932, text.substr(at, n), wide)) {
            append_wide_as_utf8(wide, out);
            at += n;
        } else {
            out.append(replacement_character);
            ++at;
        }
    }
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
bool locale_is_utf8() {
    return GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace sjgrep
