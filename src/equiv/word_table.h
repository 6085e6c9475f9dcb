// The word set and the word-character table built from it.
#pragma once

#include <cstdint>

namespace sjgrep {

// "a-zA-Z0-9_": a character, '-' and a character stand for the range between them (both ends
// included, compared unsigned); any other character stands for itself.
extern const char* const word_set;

// Marks the word characters of word_set in a 256-byte table (1 for a word character). Bytes
// not in the set are left as they are.
void build_word_table(std::uint8_t* table);

// The same walk over any set text (used by tests and by the default set).
void mark_word_set(std::uint8_t* table, const char* set);

}  // namespace sjgrep
