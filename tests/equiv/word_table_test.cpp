// The word set and the word-character table built from it.
#include "equiv/word_table.h"

#include <gtest/gtest.h>

namespace sjgrep {
namespace {

TEST(WordTable, DefaultSetMarksExactlyLettersDigitsAndUnderscore) {
    std::uint8_t t[256] = {};
    build_word_table(t);
    int marked = 0;
    // An int counter is needed because a std::uint8_t would wrap from 255 to 0 and never reach
    // 256.
    for (int b = 0; b < 256; ++b) {
        bool want =
            (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
        EXPECT_EQ(t[b] != 0, want) << "byte " << b;
        marked += t[b] != 0;
    }
    // 26 + 26 letters, 10 digits and the underscore.
    EXPECT_EQ(marked, 63);
}

TEST(WordTable, DownwardRangeAddsNothingButItsNeighboursCount) {
    std::uint8_t t[256] = {};
    // Read as x, the range z-a, then y; z lies above a, so the range is empty.
    mark_word_set(t, "xz-ay");
    int marked = 0;
    for (int b = 0; b < 256; ++b)
        marked += t[b] != 0;
    // Together with the next check, a count of 2 rules out marks on 'z', 'a' and '-'.
    EXPECT_EQ(marked, 2);
    EXPECT_TRUE(t['x'] && t['y']);
}

}  // namespace
}  // namespace sjgrep
