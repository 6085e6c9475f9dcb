// The line-feed count against std::count, on lengths that end inside every kind of block and
// past the rounds after which the per-lane counts are summed (255 blocks of 32 bytes).
#include "scan/line_feeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace sjgrep {
namespace {

TEST(CountLineFeeds, AgreesWithCountingOneByOne) {
    std::mt19937 rng(31);
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 100, 8159, 8160, 8161, 20000};
    for (const std::size_t length : lengths) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<std::uint8_t> bytes(length + 1);
            const unsigned density = 1 + rng() % 8;  // a line feed in about one byte of 2^density
            for (std::uint8_t& b : bytes)
                b = rng() % (1u << density) == 0 ? '\n' : static_cast<std::uint8_t>(rng());
            // Ranges at every alignment, one byte short of the storage's end.
            const std::uint8_t* from = bytes.data() + (length > 0 && trial % 2);
            const std::uint8_t* to = bytes.data() + length;
            ASSERT_EQ(count_line_feeds(from, to),
                      static_cast<std::size_t>(std::count(from, to, '\n')))
                << "length " << length << " trial " << trial;
        }
    }
}

}  // namespace
}  // namespace sjgrep
