// The start-up code of the Windows build (windows_start.h). The patterns are matched by the
// system's directory search (FindFirstFileW and FindNextFileW, DOS find-first and find-next).
#include "cli/windows_start.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/driver.h"

namespace sjgrep {
namespace {

std::string to_cp932(const wchar_t* text, std::size_t length) {
    if (length == 0) return std::string();
    const int n = static_cast<int>(length);
    const int size = WideCharToMultiByte(932, 0, text, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(932, 0, text, n, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring to_wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(932, 0, text.data(), n, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(932, 0, text.data(), n, out.data(), size);
    return out;
}

std::string program_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD got =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) return std::string();
        if (got < buffer.size()) return to_cp932(buffer.data(), got);
        buffer.resize(buffer.size() * 2);
    }
}

// Ordinary files only: no directories, hidden or system files.
std::vector<std::string> matching_files(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(to_wide(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    constexpr DWORD passed_over =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if ((found.dwFileAttributes & passed_over) != 0) continue;
        names.push_back(to_cp932(found.cFileName, std::wcslen(found.cFileName)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

int run_windows_command_line() {
    const wchar_t* line = GetCommandLineW();
    const std::string command_line = to_cp932(line, std::wcslen(line));
    std::vector<std::string> arguments{program_path()};
    const std::vector<std::string> expanded =
        expand_patterns(split_command_tail(command_tail(command_line)), matching_files);
    arguments.insert(arguments.end(), expanded.begin(), expanded.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return run_sjgrep(static_cast<int>(arguments.size()), argv.data());
}

}  // namespace sjgrep
