// Text between the program's CP932 and the UTF-16 of the Windows API (Windows only): file names,
// the command line, and the way to UTF-8 and back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/cp932_forms.h"

namespace sjgrep {

inline constexpr UINT cp932_code_page = 932;

// `text` in code page `from` as UTF-16. With `strict`, false (and `out` empty) when a byte or
// a pair of bytes is no character there; without, the system puts its replacement in.
inline bool to_utf16(UINT from, std::string_view text, std::wstring& out, bool strict) {
    out.clear();
    if (text.empty()) return true;
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(from, flags, text.data(), length, nullptr, 0);
    if (size <= 0) return false;
    out.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(from, flags, text.data(), length, out.data(), size);
    return true;
}

// UTF-16 as text of code page `to`, appended to `out`; a character that the code page cannot
// hold becomes its default character ('?' for CP932). `lossy`, when given, tells whether one did.
inline void append_utf16_as(UINT to, std::wstring_view text, std::string& out,
                            BOOL* lossy = nullptr) {
    if (text.empty()) return;
    const DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(to, flags, text.data(), length, nullptr, 0, nullptr, lossy);
    if (size <= 0) return;
    const std::size_t used = out.size();
    out.resize(used + static_cast<std::size_t>(size));
    WideCharToMultiByte(to, flags, text.data(), length, out.data() + used, size, nullptr, lossy);
}

// The code point at text[at], a surrogate pair taken as one (a lone surrogate stands for
// itself); `at` moves past it.
inline char32_t next_code_point(std::wstring_view text, std::size_t& at) {
    const char32_t first = text[at++];
    if (first >= 0xD800 && first < 0xDC00 && at < text.size() && text[at] >= 0xDC00 &&
        text[at] < 0xE000)
        return 0x10000 + ((first - 0xD800) << 10) + (text[at++] - 0xDC00);
    return first;
}

// How CP932 writes one character: with a code of its own, which converts back to the same
// character (plain); with the code of cp932_other_forms (other); or not at all (none).
enum class cp932_form { plain, other, none };

// Appends the CP932 form of the character `c` to `out`; nothing for none.
inline cp932_form append_cp932_form(char32_t c, std::string& out) {
    for (const cp932_other_form& form : cp932_other_forms) {
        if (form.code_point != c) continue;
        if (form.code > 0xFF) out.push_back(static_cast<char>(form.code >> 8));
        out.push_back(static_cast<char>(form.code & 0xFF));
        return cp932_form::other;
    }
    wchar_t units[2];
    int count = 1;
    if (c >= 0x10000) {
        units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(c);
    }
    char bytes[4];
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(cp932_code_page, WC_NO_BEST_FIT_CHARS, units, count, bytes,
                                         sizeof bytes, nullptr, &lossy);
    if (size <= 0 || lossy) return cp932_form::none;
    out.append(bytes, static_cast<std::size_t>(size));
    return cp932_form::plain;
}

inline std::wstring cp932_to_utf16(std::string_view text) {
    std::wstring out;
    to_utf16(cp932_code_page, text, out, false);
    return out;
}

inline std::string utf16_to_cp932(std::wstring_view text) {
    std::string out;
    append_utf16_as(cp932_code_page, text, out);
    return out;
}

}  // namespace sjgrep
