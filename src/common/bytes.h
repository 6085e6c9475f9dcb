// Byte searches that the C library of every platform lacks: the last occurrence of a byte in
// a range (memrchr is a GNU extension; the C library of glibc has a fast one, which is used
// where it exists).
#pragma once

#include <cstddef>
#include <cstring>

namespace sjgrep {

// The portable search: a plain walk backwards from the end.
inline const void* find_last_byte_portable(const void* from, int value, std::size_t count) {
    const unsigned char* const start = static_cast<const unsigned char*>(from);
    const unsigned char wanted = static_cast<unsigned char>(value);
    for (const unsigned char* p = start + count; p != start;) {
        if (*--p == wanted) return p;
    }
    return nullptr;
}

// The last byte equal to `value` in [from, from + count), or null when there is none.
inline const void* find_last_byte(const void* from, int value, std::size_t count) {
#if defined(__GLIBC__)
    return ::memrchr(from, value, count);
#else
    return find_last_byte_portable(from, value, count);
#endif
}

inline void* find_last_byte(void* from, int value, std::size_t count) {
    return const_cast<void*>(find_last_byte(static_cast<const void*>(from), value, count));
}

}  // namespace sjgrep
