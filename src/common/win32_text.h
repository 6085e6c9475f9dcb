// Text between the program's CP932 and the UTF-16 of the Windows API (Windows only): file names,
// the command line, and the way to UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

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
