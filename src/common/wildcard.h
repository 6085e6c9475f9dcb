// Shell wildcard matching of a name, byte by byte, as POSIX fnmatch does with no flags in the C
// locale: '*' any run of bytes, '?' any one byte, '[...]' a set ('!' or '^' negates it, ranges,
// [:class:] names), '\' makes the next byte plain; '/' and a leading '.' are ordinary bytes. The
// platforms whose C library has no fnmatch match with this (glob_matches of io.h).
//
// With `by_characters` (Windows, whose names are CP932) pattern and name are walked as CP932
// characters: a double-byte character is matched whole, so its second byte is never taken for
// '\', and '?' takes a whole character. Sets still compare single bytes.
#pragma once

namespace sjgrep {

bool wildcard_matches(const char* pattern, const char* name, bool by_characters = false);

}  // namespace sjgrep
