// The Shift-JIS byte classes: every byte value in exactly the classes it belongs to.
#include "common/sjis.h"

#include <gtest/gtest.h>

namespace sjgrep {
namespace {

TEST(SjisClass, ClassifiesEveryByteByItsRanges) {
    struct range {
        int lo, hi;
        std::uint8_t bit;
    };
    const range ranges[] = {{0xA6, 0xDF, SJIS_HALF_KANA}, {0xA1, 0xA5, SJIS_HALF_PUNCT},
                            {0x81, 0x9F, SJIS_LEAD},      {0xE0, 0xFC, SJIS_LEAD},
                            {0x40, 0x7E, SJIS_TRAIL},     {0x80, 0xFC, SJIS_TRAIL}};
    for (int b = 0; b < 256; ++b) {
        std::uint8_t want = 0;
        for (const range& r : ranges)
            if (b >= r.lo && b <= r.hi) want |= r.bit;
        EXPECT_EQ(sjis_class[b], want) << "byte " << b;
    }
}

TEST(SjisClass, LineFeedIsNeverATrailByte) {
    EXPECT_FALSE(is_trail_byte(0x0A));
    EXPECT_FALSE(is_lead_byte(0x0A));
    EXPECT_TRUE(is_lead_byte(0x82) && is_trail_byte(0xA0));   // あ
    EXPECT_TRUE(is_trail_byte(0x5C) && is_trail_byte(0x7C));  // trail bytes that look like \ and |
}

}  // namespace
}  // namespace sjgrep
