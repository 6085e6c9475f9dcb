// The compile arena: the first entry allocates the block, releases give back a record and what
// lies above it, and the block goes when the last user leaves.
#include <gtest/gtest.h>

#include "regex/engine.h"

namespace sjgrep {
namespace {

TEST(Arena, FirstEntryAllocatesAndReleaseWithNullFreesAll) {
    regex_engine e;
    ASSERT_TRUE(enter_arena(e));
    std::uint8_t* start = e.arena.arena_free;
    EXPECT_EQ(e.arena.arena_end, start + default_arena_size);
    ASSERT_TRUE(enter_arena(e));
    EXPECT_EQ(e.arena.arena_users, 2);
    arena_release(e, nullptr);
    EXPECT_EQ(e.arena.arena_users, 0);
    EXPECT_EQ(e.arena.block, nullptr);
    arena_release(e, nullptr);  // nothing left to do
    EXPECT_EQ(e.arena.arena_users, 0);
}

TEST(Arena, ReleasingARecordKeepsTheRecordsBelowIt) {
    regex_engine e;
    std::uint8_t* records[3];
    for (auto& r : records) {
        ASSERT_TRUE(enter_arena(e));
        r = e.arena.arena_free;
        e.arena.arena_free += 100;  // a record of 100 bytes
    }
    arena_release(e, records[1]);
    EXPECT_EQ(e.arena.arena_users, 2);
    EXPECT_EQ(e.arena.arena_free, records[1]);
    EXPECT_NE(e.arena.block, nullptr);
}

TEST(Arena, ReleaseThatBringsTheCountToZeroFreesTheBlock) {
    regex_engine e;
    ASSERT_TRUE(enter_arena(e));
    std::uint8_t* r = e.arena.arena_free + 50;
    arena_release(e, r);
    EXPECT_EQ(e.arena.arena_users, 0);
    EXPECT_EQ(e.arena.block, nullptr);
}

}  // namespace
}  // namespace sjgrep
