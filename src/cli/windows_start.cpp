// The start-up code of the Windows build (windows_start.h). The patterns are matched by the
// system's directory search (FindFirstFileW and FindNextFileW, DOS find-first and find-next).
#include "cli/windows_start.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/driver.h"
#include "common/win32_text.h"

namespace sjgrep {
namespace {

std::string program_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD got =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) return std::string();
        if (got < buffer.size()) return utf16_to_cp932(std::wstring_view(buffer.data(), got));
        buffer.resize(buffer.size() * 2);
    }
}

// Ordinary files only: no directories, hidden or system files.
std::vector<std::string> matching_files(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(cp932_to_utf16(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    constexpr DWORD passed_over =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if ((found.dwFileAttributes & passed_over) != 0) continue;
        names.push_back(utf16_to_cp932(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

int run_windows_command_line() {
    const wchar_t* line = GetCommandLineW();
    const std::string command_line = utf16_to_cp932(line);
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
