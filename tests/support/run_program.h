// Runs the built sjgrep binary as a child process for end-to-end tests: an argument vector of
// byte strings, bytes on standard input, files in a fresh temporary folder (the child's working
// directory), and stdout, stderr and the exit status returned as bytes.
#pragma once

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
};

// Runs sjgrep and waits for it. Files are written into a temporary folder that is removed
// afterwards; the child runs in that folder.
program_result run_sjgrep(const program_run& run);

// Shorthand: args and standard input only.
program_result run_sjgrep(const std::vector<std::string>& args, const std::string& input = "");

// The temporary folder of the most recent run is gone afterwards; tests that need paths build
// them relative to the child's working directory.

}  // namespace sjgrep::test
