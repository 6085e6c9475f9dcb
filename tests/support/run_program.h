// Runs the built sjgrep binary as a child process for end-to-end tests: an argument vector of
// byte strings, bytes on standard input, files in a fresh temporary folder (the child's working
// directory), and stdout, stderr and the exit status returned as bytes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/io.h"

namespace sjgrep::test {

struct program_result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number (POSIX)
};

struct program_run {
    std::vector<std::string> args;             // without argv[0]
    std::string input;                         // standard input
    std::map<std::string, std::string> files;  // name (relative) -> contents
    bool close_stdin = false;                  // run with standard input closed
    std::size_t input_chunk = 0;               // write stdin in pieces of this size (0: at once)
    std::string stdin_path;   // when set: standard input is this path (relative to the folder)
    std::string stdout_path;  // when set: standard output is this path, opened for writing
    bool stdout_read_only = false;  // Windows: stdout_path opened for reading only (unwritable)
    bool close_stdout = false;      // run with standard output closed
    std::size_t stdout_limit = 0;   // close standard output's pipe once this many bytes arrived
    // Windows: the arguments are written on the command line as they stand, joined by blanks,
    // for tests of the DOS command line itself (quotes, wildcards); else each is quoted so that
    // the program gets it back whole. Unused on POSIX.
    bool args_as_typed = false;
    // Windows: the arguments are UTF-8 text, written on the command line as they stand, in the
    // UTF-16 of that text: for characters that CP932 holds under another code or not at all,
    // which no CP932 argument can carry. Unused on POSIX.
    bool args_in_utf8 = false;
    // Called with the folder after the files are written and before the child starts (links,
    // FIFOs, permissions), and after the child has ended (to undo what stops the removal).
    std::function<void(const std::filesystem::path&)> prepare;
    std::function<void(const std::filesystem::path&)> finish;
    // Environment variables of the child; LC_ALL, LC_CTYPE and LANG are unset unless given here.
    std::map<std::string, std::string> env;
    // When the tests run as root: the child runs as the user nobody, for whom file modes hold
    // (a file with mode 0 cannot be read). The folder is opened to other users for it.
    bool unprivileged = false;
    // POSIX: the program runs with its fault seam set to this rule (see faulty_main.cpp).
    std::string fault;
    // POSIX: another program to run instead of sjgrep (a peer, for tests that compare them),
    // found on PATH when the name has no '/'.
    std::string program;
    // POSIX: resource limits of the child (RLIMIT_NOFILE and the like), set before it starts.
    std::vector<std::pair<int, unsigned long>> limits;
    // POSIX: the child starts with SIGPIPE ignored, as a shell under `trap '' PIPE` starts it.
    bool ignore_sigpipe = false;
};

// Whether a run with `unprivileged` set reads files as an ordinary user would: the tests do not
// run as root, or the binary can be run by the user nobody.
bool file_modes_hold();

// The path of the built program, for tests that run it themselves.
std::string sjgrep_binary();

// Runs sjgrep and waits for it. Files are written into a temporary folder that is removed
// afterwards; the child runs in that folder.
program_result run_sjgrep(const program_run& run);

// Shorthand: args, standard input and files.
program_result run_sjgrep(const std::vector<std::string>& args, const std::string& input = "",
                          const std::map<std::string, std::string>& files = {});

// The program's message texts as they reach standard error, which stays in text mode: every LF
// gets a CR before it.
inline const std::string usage_err =
    "Usage: sjgrep [-acefghilmnopstvwz&?] expr [file] ...\r\r\n"
    "       sjgrep -? for HELP\r\r\n";
inline const std::string needs_term_err = "Error: option -e,-& or -f needs 2nd term\r\r\n";
inline const std::string conflict_err = "Error: conflicting options\r\r\n";
inline const std::string re_error_err = "Re error\r\r\n";
inline const std::string write_error_err = "Error: cannot write output\r\r\n";

// Whether the program can be given these arguments: always where arguments are bytes (POSIX);
// on Windows, where the command line is UTF-16 text, each must be CP932 text that a DOS
// command line can hold (command_line.h). Tests of bytes that no CP932 text holds skip such
// vectors there.
bool arguments_reach_program(const std::vector<std::string>& args);

// An argument typed in UTF-8 (on a UTF-8 terminal) as the program receives it: the same bytes
// on POSIX; in CP932 on Windows, whose start-up code converts the system's UTF-16 command line
// to CP932 whatever code page the console speaks.
inline std::string as_typed(const std::string& utf8) {
    if (!arguments_are_cp932) return utf8;
    std::string cp932;
    return append_utf8_as_cp932(utf8, cp932) ? cp932 : utf8;
}

// The temporary folder of the most recent run is gone afterwards; tests that need paths build
// them relative to the child's working directory.

}  // namespace sjgrep::test
