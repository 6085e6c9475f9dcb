// The output forms that a search on several threads must give as one thread gives them: each an
// argument list before the files, for inputs with lines of "hit", "e", "x" and 表示.
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"

namespace sjgrep::test {

inline const std::string hyouji = "\x95\x5c\x8e\xa6";  // 表示, whose second byte is '\'

inline std::vector<std::vector<std::string>> every_output_form() {
    return {
        {"hit"},
        {"-c", "hit"},
        {"-l", "hit"},
        {"-n", "hit"},
        {"-t", "e"},
        {"-v", "hit"},
        {"-m", "-g", "h.t"},
        {"-c", "-g", "-m", "e"},
        {"-s", "hit", "HIT"},
        {"-n", "-s", "-g", "e", "E"},
        {"-i", "-w", "HIT"},
        {"-z", hyouji},
        {"hit", "-e", "x"},
        {"-a", "hit", "-e", hyouji},
        {"--color=always", "-n", "hit"},
        {"--grep-style", "-n", "hit"},
        {"--grep-style", "-c", "hit"},
        {"--grep-style", "-l", "--null", "hit"},
        {"-u", "-n", as_typed("\xE8\xA1\xA8\xE7\xA4\xBA")},  // 表示 typed in UTF-8
        {"-m", "y*"},  // the null string: an input ends at its first line without a y
        {"-c", "-m", "-g", "x*"},
        // Context: the lines around a part's edges are those of the whole file.
        {"-C", "2", "hit"},
        {"-n", "-B", "3", "-v", "e"},
        {"--grep-style", "-n", "-A1", "hit"},
        {"--grep-style", "-o", "-C1", "-n", "h.t"},
        {"-m", "-A", "1", "x"},
        {"--grep-style", "-L", "zzz"},
        {"-x", "-F", "hit"},
    };
}

}  // namespace sjgrep::test
