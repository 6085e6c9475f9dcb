/*
 * Marks bytes in a caller's table by walking a compact set text.
 */
#include "equiv/word_table.h"

namespace sjgrep {

const char* const word_set = "a-zA-Z0-9_";

void mark_word_set(std::uint8_t* table, const char* set) {
    const auto* p = reinterpret_cast<const unsigned char*>(set);
    while (*p != 0) {
        if (p[1] == '-' && p[2] != 0) {
            // The counter is wider than a byte, so a range ending at 0xFF still terminates.
            for (unsigned v = p[0]; v <= p[2]; ++v)
                table[v] = 1;
            p += 3;
        } else {
            table[*p] = 1;
            ++p;
        }
    }
}

void build_word_table(std::uint8_t* table) {
    mark_word_set(table, word_set);
}

}  // namespace sjgrep
