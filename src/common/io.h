// The file services the program runs on: numeric handles, whole reads, and text or binary
// mode per handle; and the conventions of the platform that the program follows.
//
// In text mode every LF written gets a CR put before it (so "Re error\r\n" reaches a text-mode
// handle as "Re error\r\r\n"), and a text-mode read drops every CR and ends at the first Ctrl-Z.
// Binary mode passes bytes unchanged. Standard output and standard error start in text mode;
// files opened here start in binary mode. This header is the whole platform surface: the POSIX
// implementation lives in io_posix.cpp, the Windows one in io_win32.cpp, and what is the same on
// both (text mode, the memory of a failed write) in text_mode.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sjgrep {

constexpr int STDIN_HANDLE = 0;
constexpr int STDOUT_HANDLE = 1;
constexpr int STDERR_HANDLE = 2;

// The platform's conventions, fixed when the program is built. On Windows an argument that
// starts with '/' is an option cluster as well as one that starts with '-'; elsewhere '/' starts
// an absolute path, and the walk joins names with '\' where elsewhere it joins them with '/'
// (either is a separator in a path given). The line end of the platform's text files (CR LF on
// Windows, LF elsewhere) completes the last line of an input that has no line end of its own to
// follow.
//
// On Windows file names and the arguments are CP932 text, walked by characters; the start-up
// code takes the arguments from the system's UTF-16 command line, so they are CP932 whatever
// code page the console speaks, and -u has nothing to convert in them. Elsewhere both are
// bytes as the system gives them (often UTF-8).
#ifdef _WIN32
inline constexpr bool slash_starts_options = true;
inline constexpr char path_separator = '\\';
inline constexpr bool native_line_end_is_crlf = true;
inline constexpr bool paths_are_cp932 = true;
inline constexpr bool arguments_are_cp932 = true;
#else
inline constexpr bool slash_starts_options = false;
inline constexpr char path_separator = '/';
inline constexpr bool native_line_end_is_crlf = false;
inline constexpr bool paths_are_cp932 = false;
inline constexpr bool arguments_are_cp932 = false;
#endif

// Opens a file for reading. Returns its handle, or -1 when it cannot be opened or is not
// something that can be read as a file (a directory, for instance); errno then tells why
// (EISDIR for a directory). The handle is never one of the standard handles, so it is in binary
// mode even when one of them was closed at start-up. When `size` is given, it is set to the
// size of a regular file, or to UINT64_MAX (not known) for anything else.
int open_read(const char* path, std::uint64_t* size = nullptr);

void close_handle(int handle);

// What a read gave: the bytes stored, and the errno value of a read that failed (0 when the
// request was filled or the input ended).
struct read_result {
    std::size_t count = 0;
    int error = 0;
};

// Reads up to `count` bytes. The read fills its request unless the input ends or a read fails:
// short reads of pipes and terminals are joined, so a count below `count` with no error means
// the input has ended. Bytes pass untranslated whatever the mode.
read_result read_handle(int handle, void* dst, std::size_t count);

// Reads what the input has for now, up to `count` bytes: waits for the first byte, then takes
// more while more can be had without waiting. A count of 0 with no error means the input has
// ended. For pipes, FIFOs and terminals, whose input arrives as it is written.
read_result read_ready(int handle, void* dst, std::size_t count);

// Reads up to `count` bytes from `offset` bytes into a file, without using or moving the
// handle's position, so that several threads may read one handle at once.
read_result read_at(int handle, void* dst, std::size_t count, std::uint64_t offset);

// Appends what is left of the input to `text`, in binary. False, with errno set, when a read
// failed.
bool read_to_end(int handle, std::string& text);

// Reads up to `count` bytes in text mode: CR bytes are dropped and the data ends at the first
// Ctrl-Z (0x1A). Returns the number of bytes stored.
std::size_t read_text(int handle, void* dst, std::size_t count);

// Writes all bytes, with the LF translation of text mode when the handle is in text mode.
// Returns false when the write failed; the failure is also remembered (write_failed()).
bool write_handle(int handle, const void* src, std::size_t count);

// Writes all bytes unchanged whatever the handle's mode (a text that ends its own lines).
// Returns false when the write failed, as write_handle does.
bool write_exact(int handle, const void* src, std::size_t count);

// Bytes of a regular file seen in memory, read only, so that a search reads them where the
// system keeps them instead of copying them into a buffer.
struct file_view {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint64_t offset = 0;  // of data in the file
    void* mapping = nullptr;   // where the system's mapping starts (at a page boundary)
    std::size_t mapped = 0;    // and its length
};

// Maps `size` bytes (at least one) of a regular file from `offset` on. False when the mapping
// fails: the caller then reads the file. A platform without mappings returns false always.
// Only one view per thread is read at a time.
//
// A view stays readable when the file is shortened behind it: a read of bytes the file no
// longer has finds zeros instead of ending the program (a bus error on POSIX), and
// view_is_stale then tells that the view no longer shows the file.
bool map_file(int handle, std::uint64_t offset, std::size_t size, file_view& view);

// Whether bytes of the view were read after the file lost them, or the file on `handle` has
// become shorter than the view: what the view shows is then not the file.
bool view_is_stale(int handle, const file_view& view);

// Tells the system that bytes [from, to) of the view will not be read again, so that the pages
// they fill need not stay in the process's memory. It may do nothing, or put it off and let
// them go with a later range of the same view (the ranges of one view come in file order).
void release_view_range(const file_view& view, std::size_t from, std::size_t to);

// Tells the system that bytes [from, to) of the view are about to be read, so that it may map
// their pages in one go rather than one fault at a time. It may do nothing.
void ready_view_range(const file_view& view, std::size_t from, std::size_t to);

void unmap_file(file_view& view);

// Whether the handle is a terminal (for colour that is on only there).
bool is_terminal(int handle);

// Readies the terminal on `handle` for colour: whether the escape sequences of colour written to
// it show as colour. A POSIX terminal takes them as it is; a Windows console is switched to take
// them (virtual terminal processing), and false when it cannot be, so that no escape sequence
// shows there as text.
bool terminal_takes_colour(int handle);

void set_binary_mode(int handle, bool binary);
bool is_binary_mode(int handle);

// True once any write has failed (a full device, a closed descriptor). Any thread may ask.
bool write_failed();

// What a path names, for the walk of a directory. `other` is anything that is neither a regular
// file nor a directory (a FIFO, a device, a socket); `link` is a symbolic link, reported only
// when links are not followed. `missing` means the path could not be looked at (errno tells why).
enum class path_kind { missing, file, directory, link, other, unknown };

struct path_info {
    path_kind kind = path_kind::missing;
    // Identifies a directory among those on the path of a walk (device and inode on POSIX).
    unsigned long long device = 0;
    unsigned long long node = 0;
    unsigned long long size = 0;  // of a regular file
};

// Looks at a path; with `follow_links` a symbolic link is looked through to what it names.
path_info look_at(const char* path, bool follow_links);

// Looks at what a handle is open on: a regular file is kind file, with its device and node (on
// Windows its volume and file index) and its size; anything else is kind other, and a handle
// that cannot be looked at kind missing.
path_info look_at_handle(int handle);

// A walk goes by directory handles: each directory is opened once, and what is in it is looked
// at and opened relative to its handle, so that a walk goes as deep as the tree does whatever
// the length of its paths. On POSIX a handle is a descriptor; on Windows, whose walk goes by
// paths, it stands for the directory's path. `working_directory` stands for the directory the
// program runs in, where relative paths start. Handles may be used by several threads at once.
constexpr int working_directory = -2;

// Opens `name` in the directory `parent` as a directory, without waiting on whatever it turns
// out to be. With `follow_links` a symbolic link is looked through, else it is refused. Returns
// the handle, with `identity` set (kind directory, device and node), or -1 with errno telling
// why (ENOTDIR for what is no directory).
int open_directory(int parent, const char* name, bool follow_links, path_info& identity);

void close_directory(int directory);

// Looks at `name` in an open directory, as look_at does at a path.
path_info look_at(int directory, const char* name, bool follow_links);

// An entry of a directory: its name and what the listing says it is (file, directory, link or
// other), or `unknown` when the listing does not say and look_at must tell. Where file names are
// CP932 (Windows), a name that holds a character CP932 has no form for cannot be opened or
// walked: `name_lost` says so, and `name` has a '?' for each such character.
struct directory_entry {
    std::string name;
    path_kind kind = path_kind::unknown;
    bool name_lost = false;
    bool hidden = false;  // Windows: the hidden or system attribute is set
};

// The entries of an open directory, without "." and "..", in the order the system gives them;
// each directory is listed once. False when it cannot be read; errno then tells why.
bool list_directory(int directory, std::vector<directory_entry>& entries);

// What open_file_in returns for what is not a regular file.
constexpr int not_a_file = -2;

// Opens `name` in an open directory (or a path, in working_directory) for reading as a walk
// does, without waiting on whatever it turns out to be: a regular file is opened, with `size`
// set, and its handle then reads as open_read's does; anything else (a FIFO or a device put
// where a file was listed, a directory) is closed again at once, and not_a_file returned. -1
// when it cannot be opened; errno then tells why.
int open_file_in(int directory, const char* name, std::uint64_t& size);

// How many more descriptors the process may open now: its limit less those open. SIZE_MAX
// where no such limit applies.
std::size_t descriptors_left();

// Whether a name matches a shell wildcard pattern (*, ?, [...], \ quoting), by characters as
// wildcard.h matches them: CP932 names on Windows, with case ignored as its file systems ignore
// it; elsewhere UTF-8 or CP932, as the pattern and the name are. '/' and a leading '.' get no
// special treatment.
bool glob_matches(const char* pattern, const char* name);

// Moves a file handle's position to `offset` bytes from its start; false when the handle
// cannot seek.
bool seek_handle(int handle, std::uint64_t offset);

// Restores the start-up state of the modes and the failure flag (for tests that run the
// program's code several times in one process).
void reset_io_state();

}  // namespace sjgrep
