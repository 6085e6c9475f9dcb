// Runs the built sjgrep binary as a child process for end-to-end tests: an argument vector of
// byte strings, bytes on standard input, files in a fresh temporary folder (the child's working
// directory), and stdout, stderr and the exit status returned as bytes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sjgrep::test {

struct program_result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
};

struct program_run {
    std::vector<std::string> args;             // without argv[0]
    std::string input;                         // standard input
    std::map<std::string, std::string> files;  // name (relative) -> contents
    bool close_stdin = false;                  // run with standard input closed
    std::size_t input_chunk = 0;               // write stdin in pieces of this size (0: at once)
    std::string stdin_path;        // when set: standard input is this path (relative to the folder)
    std::string stdout_path;       // when set: standard output is this path, opened for writing
    bool close_stdout = false;     // run with standard output closed
    std::size_t stdout_limit = 0;  // close standard output's pipe once this many bytes arrived
    // Called with the folder after the files are written and before the child starts (links,
    // FIFOs, permissions), and after the child has ended (to undo what stops the removal).
    std::function<void(const std::filesystem::path&)> prepare;
    std::function<void(const std::filesystem::path&)> finish;
    // Environment variables of the child; LC_ALL, LC_CTYPE and LANG are unset unless given here.
    std::map<std::string, std::string> env;
    // When the tests run as root: the child runs as the user nobody, for whom file modes hold
    // (a file with mode 0 cannot be read). The folder is opened to other users for it.
    bool unprivileged = false;
};

// Whether a run with `unprivileged` set reads files as an ordinary user would: the tests do not
// run as root, or the binary can be run by the user nobody.
bool file_modes_hold();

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

// The temporary folder of the most recent run is gone afterwards; tests that need paths build
// them relative to the child's working directory.

}  // namespace sjgrep::test
