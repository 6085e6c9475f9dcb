// Windows implementation of the file services (built with mingw-w64).
//
// Handles are the C runtime's numbers (0, 1, 2 and those of _wopen); reads and writes go to the
// system handle behind each with ReadFile and WriteFile. Handles 0, 1 and 2 are switched to the
// runtime's binary mode at start-up, so that the runtime adds nothing: the text mode of io.h is
// this file's own, as on POSIX. File names are CP932 and reach the system as UTF-16.
//
// Windows has no SIGPIPE: a write to a pipe whose reader has gone ends the run at once, quietly,
// with status 2.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/io.h"
#include "common/io_platform.h"
#include "common/wildcard.h"
#include "common/win32_console.h"
#include "common/win32_text.h"

namespace sjgrep {
namespace {

// The runtime's own text mode is switched off at once, before anything is written.
const bool g_binary_at_start = [] {
    for (int handle : {STDIN_HANDLE, STDOUT_HANDLE, STDERR_HANDLE})
        _setmode(handle, _O_BINARY);
    return true;
}();

// The system handle behind a runtime handle; INVALID_HANDLE_VALUE for one that is not open
// (the runtime gives -2 for a standard handle that the process was started without).
HANDLE system_handle(int handle) {
    const intptr_t h = _get_osfhandle(handle);
    return h == -2 || h == 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

// errno for the system's error code of a failed look at a path.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        default:
            return EIO;
    }
}

bool write_all(int handle, const char* p, std::size_t n) {
    const HANDLE h = system_handle(handle);
    while (n > 0) {
        const DWORD piece = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD written = 0;
        if (h == INVALID_HANDLE_VALUE || !WriteFile(h, p, piece, &written, nullptr)) {
            const DWORD error = h == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError();
            // The reader of the pipe has gone, which ends a run on POSIX through SIGPIPE.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
                error == ERROR_PIPE_NOT_CONNECTED)
                ExitProcess(2);
            note_write_failure();
            return false;
        }
        if (written == 0) {
            note_write_failure();
            return false;
        }
        p += written;
        n -= written;
    }
    return true;
}

}  // namespace

int open_read(const char* path, std::uint64_t* size) {
    const std::wstring name = cp932_to_utf16(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return -1;
    }
    int handle = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    // With a standard handle missing at start-up, the file would take its number and its text
    // mode: it is moved above them, so that a file is always binary and standard output is
    // never a file opened for reading.
    std::vector<int> parked;
    while (handle >= 0 && handle <= STDERR_HANDLE) {
        parked.push_back(handle);
        handle = _dup(handle);
    }
    const int why = errno;
    for (int low : parked)
        _close(low);
    errno = why;
    if (handle >= 0 && size != nullptr) {
        const HANDLE h = system_handle(handle);
        LARGE_INTEGER bytes;
        const bool disk_file = GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &bytes) != 0;
        *size = disk_file ? static_cast<std::uint64_t>(bytes.QuadPart) : UINT64_MAX;
    }
    return handle;
}

void close_handle(int handle) {
    if (handle > STDERR_HANDLE) _close(handle);
}

namespace {

// A read that ends the input rather than failing: a pipe whose writer has gone, or the end of
// a file.
bool is_end_of_input(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF;
}

// A console, not the NUL device (which the runtime's _isatty takes for a terminal).
bool is_console(HANDLE h) {
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) != 0;
}

// Reads into p from the handle's position, or from `offset` when one is given; `once`: one
// read, however short. From a console, a line of Ctrl-Z alone ends the input.
read_result read_from(int handle, char* p, std::size_t count, const std::uint64_t* offset,
                      bool once = false) {
    const HANDLE h = system_handle(handle);
    read_result got;
    if (h == INVALID_HANDLE_VALUE) {
        got.error = EBADF;
        return got;
    }
    const bool console = offset == nullptr && is_console(h);
    while (got.count < count) {
        const std::size_t left = count - got.count;
        const DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD r = 0;
        OVERLAPPED at{};
        if (offset != nullptr) {
            const std::uint64_t from = *offset + got.count;
            at.Offset = static_cast<DWORD>(from);
            at.OffsetHigh = static_cast<DWORD>(from >> 32);
        }
        if (!ReadFile(h, p + got.count, piece, &r, offset != nullptr ? &at : nullptr)) {
            const DWORD error = GetLastError();
            if (!is_end_of_input(error)) got.error = errno_of(error);
            break;
        }
        if (r == 0) break;
        if (console && ends_console_input(std::string_view(p + got.count, r))) break;
        got.count += r;
        if (once) break;
    }
    return got;
}

}  // namespace

read_result read_handle(int handle, void* dst, std::size_t count) {
    return read_from(handle, static_cast<char*>(dst), count, nullptr);
}

// One read for a console (a line as it is typed); for a pipe, more reads while the pipe holds
// bytes already written; for anything else the whole request.
read_result read_ready(int handle, void* dst, std::size_t count) {
    const HANDLE h = system_handle(handle);
    const DWORD type = h == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(h);
    if (type == FILE_TYPE_DISK) return read_handle(handle, dst, count);
    char* p = static_cast<char*>(dst);
    read_result got;
    while (got.count < count) {
        if (got.count > 0) {
            DWORD waiting = 0;
            if (type != FILE_TYPE_PIPE ||
                !PeekNamedPipe(h, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0)
                break;
        }
        const read_result piece =
            read_from(handle, p + got.count, count - got.count, nullptr, true);
        got.count += piece.count;
        got.error = piece.error;
        if (piece.count == 0 || piece.error != 0) break;
    }
    return got;
}

// A read at an offset moves the position of a handle opened for synchronous reads to the end of
// what it read: the position is put back, so that a read of the handle from its position (the
// search of a whole file after a look at its first bytes) starts where it stood.
read_result read_at(int handle, void* dst, std::size_t count, std::uint64_t offset) {
    const HANDLE h = system_handle(handle);
    LARGE_INTEGER position{};
    const bool known = SetFilePointerEx(h, LARGE_INTEGER{}, &position, FILE_CURRENT) != 0;
    const read_result got = read_from(handle, static_cast<char*>(dst), count, &offset);
    if (known) SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
    return got;
}

bool write_exact(int handle, const void* src, std::size_t count) {
    return write_all(handle, static_cast<const char*>(src), count);
}

// Files are read, not mapped, on this platform: the view is never made.
bool map_file(int, std::uint64_t, std::size_t, file_view&) {
    return false;
}

bool view_is_stale(int, const file_view&) {
    return false;
}

void release_view_range(const file_view&, std::size_t, std::size_t) {}

void ready_view_range(const file_view&, std::size_t, std::size_t) {}

void unmap_file(file_view& view) {
    view = {};
}

bool is_terminal(int handle) {
    return is_console(system_handle(handle));
}

bool terminal_takes_colour(int handle) {
    return switch_console_to_escapes(system_handle(handle));
}

namespace {

// What an open system handle is: a directory or file is identified by its volume's serial
// number and its file index.
path_info info_of(HANDLE h) {
    path_info info;
    BY_HANDLE_FILE_INFORMATION about;
    const DWORD type = GetFileType(h);
    if (GetFileInformationByHandle(h, &about) == 0) {
        info.kind = path_kind::other;
        return info;
    }
    info.device = about.dwVolumeSerialNumber;
    info.node = (static_cast<unsigned long long>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    info.kind = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? path_kind::directory
                : type == FILE_TYPE_DISK                            ? path_kind::file
                                                                    : path_kind::other;
    info.size = (static_cast<unsigned long long>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
    return info;
}

}  // namespace

// A reparse point (a symbolic link or a junction) is a link; looked through, what it names
// decides.
path_info look_at(const char* path, bool follow_links) {
    path_info info;
    const std::wstring name = cp932_to_utf16(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = errno_of(GetLastError());
        return info;
    }
    if (!follow_links && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        info.kind = path_kind::link;
        return info;
    }
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    const HANDLE h =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return info;
    }
    info = info_of(h);
    CloseHandle(h);
    return info;
}

path_info look_at_handle(int handle) {
    const HANDLE h = system_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return path_info{};
    return info_of(h);
}

namespace {

// What a found entry's attributes say: a reparse point (link or junction) is a link, else a
// directory or a file; devices do not appear in a directory's listing.
path_kind kind_of_entry(const WIN32_FIND_DATAW& found) {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return path_kind::link;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return path_kind::directory;
    return path_kind::file;
}

}  // namespace

namespace {

// The directories of a walk that are open: here a handle stands for the directory's path (its
// parent's joined to its name), so a walk reaches as deep as the paths the system opens.
std::mutex g_directories_mutex;
std::vector<std::string> g_directory_paths;  // by handle; a free one is empty
std::vector<int> g_free_directories;

// The path of `name` in the directory `directory` (or in the working directory).
std::string path_in(int directory, const char* name) {
    if (directory == working_directory) return name;
    std::lock_guard lock(g_directories_mutex);
    std::string path = g_directory_paths[directory];
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

}  // namespace

int open_directory(int parent, const char* name, bool follow_links, path_info& identity) {
    const std::string path = path_in(parent, name);
    if (!follow_links && look_at(path.c_str(), false).kind == path_kind::link) {
        errno = ELOOP;
        return -1;
    }
    identity = look_at(path.c_str(), true);
    if (identity.kind != path_kind::directory) {
        if (identity.kind != path_kind::missing) errno = ENOTDIR;
        return -1;
    }
    std::lock_guard lock(g_directories_mutex);
    if (g_free_directories.empty()) {
        g_directory_paths.push_back(path);
        return static_cast<int>(g_directory_paths.size() - 1);
    }
    const int handle = g_free_directories.back();
    g_free_directories.pop_back();
    g_directory_paths[handle] = path;
    return handle;
}

void close_directory(int directory) {
    std::lock_guard lock(g_directories_mutex);
    g_directory_paths[directory].clear();
    g_free_directories.push_back(directory);
}

path_info look_at(int directory, const char* name, bool follow_links) {
    return look_at(path_in(directory, name).c_str(), follow_links);
}

// A directory, device or pipe put where a file was listed is not read; opening one here does
// not wait on it.
int open_file_in(int directory, const char* name, std::uint64_t& size) {
    const int handle = open_read(path_in(directory, name).c_str(), &size);
    if (handle < 0) return errno == EISDIR ? not_a_file : -1;
    if (size == UINT64_MAX) {
        close_handle(handle);
        return not_a_file;
    }
    return handle;
}

std::size_t descriptors_left() {
    return SIZE_MAX;
}

bool list_directory(int directory, std::vector<directory_entry>& entries) {
    std::wstring pattern;
    {
        std::lock_guard lock(g_directories_mutex);
        pattern = cp932_to_utf16(g_directory_paths[directory]);
    }
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;  // no entry at all (a drive's root)
        errno = errno_of(error);
        return false;
    }
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0)
            continue;
        directory_entry entry{std::string(), kind_of_entry(found)};
        BOOL lossy = FALSE;
        append_utf16_as(cp932_code_page, found.cFileName, entry.name, &lossy);
        entry.name_lost = lossy != FALSE;
        entry.hidden =
            (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        errno = errno_of(error);
        return false;
    }
    return true;
}

// Names are CP932, and the file system compares them ignoring case.
bool glob_matches(const char* pattern, const char* name) {
    return wildcard_matches(pattern, name, wildcard_rules{name_text::cp932, true});
}

bool seek_handle(int handle, std::uint64_t offset) {
    const HANDLE h = system_handle(handle);
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return false;
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace sjgrep
