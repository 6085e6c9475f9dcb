// Shell wildcard matching of a name, byte by byte, as POSIX fnmatch does with no flags in the C
// locale: '*' any run of bytes, '?' any one byte, '[...]' a set ('!' or '^' negates it, ranges,
// [:class:] names), '\' makes the next byte plain; '/' and a leading '.' are ordinary bytes. The
// platforms whose C library has no fnmatch match with this (glob_matches of io.h).
#pragma once

namespace sjgrep {

bool wildcard_matches(const char* pattern, const char* name);

}  // namespace sjgrep
