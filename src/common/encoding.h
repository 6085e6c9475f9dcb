// Conversion between the program's text encoding, Shift-JIS (code page 932), and UTF-8, for users
// whose terminal speaks UTF-8. The platform's converter does the work (iconv of the C library on
// POSIX); this header is the whole surface, and another platform adds a file beside
// encoding_posix.cpp.
#pragma once

#include <string>
#include <string_view>

namespace sjgrep {

// UTF-8 text as CP932, appended to `out`. False when the text is not valid UTF-8 or holds a
// character that CP932 cannot hold; what was appended is then of no use.
bool append_utf8_as_cp932(std::string_view text, std::string& out);

// CP932 text as UTF-8, appended to `out`. A byte that does not start a valid Shift-JIS
// character, and a lead byte whose character is cut by the end of the text, become U+FFFD each;
// the bytes after them are read afresh.
void append_cp932_as_utf8(std::string_view text, std::string& out);

// A file name as UTF-8, appended to `out`. Where the system gives names as bytes (POSIX), a
// name that is valid UTF-8 is kept as it is, and any other is taken for CP932 and converted;
// where names are CP932 (Windows), it is always converted.
void append_name_as_utf8(std::string_view name, std::string& out);

// Whether the locale that the environment names (LC_ALL, else LC_CTYPE, else LANG) has UTF-8
// as its character set.
bool locale_is_utf8();

}  // namespace sjgrep
