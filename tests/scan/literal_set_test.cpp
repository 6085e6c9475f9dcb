// The literal set against a plain loop over its strings: every occurrence, in the order of
// their ends, and the first end, for random sets over a small alphabet (trail bytes, 0x5C,
// letters in both cases, a line feed), with strings that overlap, are prefixes of one another,
// repeat or are one byte long, and with row budgets from one full row to all of them, so that
// steps through the states without a full row are taken too.
#include "scan/literal_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace sjgrep {
namespace {

using occurrence = std::tuple<std::size_t, std::size_t, std::uint32_t>;  // end, -length, string

bool bytes_agree(std::string_view text, std::string_view string, bool fold_ascii) {
    for (std::size_t i = 0; i < string.size(); ++i) {
        auto a = static_cast<unsigned char>(text[i]);
        auto b = static_cast<unsigned char>(string[i]);
        if (fold_ascii && a >= 'A' && a <= 'Z') a += 0x20;
        if (fold_ascii && b >= 'A' && b <= 'Z') b += 0x20;
        if (a != b) return false;
    }
    return true;
}

// Every occurrence by a loop over the strings, ordered by end, then the longer first, then by
// the strings' order (which the set keeps for strings of one text).
std::vector<occurrence> plain_loop(std::string_view text, const std::vector<std::string>& strings,
                                   bool fold_ascii) {
    std::vector<occurrence> found;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const std::string& s = strings[i];
        for (std::size_t at = 0; at + s.size() <= text.size(); ++at) {
            if (bytes_agree(text.substr(at), s, fold_ascii))
                found.emplace_back(at + s.size() - 1, 0 - s.size(), static_cast<std::uint32_t>(i));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(LiteralSet, AgreesWithALoopOverItsStrings) {
    std::mt19937 rng(26);
    // 0x82 0xa0, 0x95 0x5c (表), a trail byte that is a letter, 0x5c, a line feed.
    const std::string alphabet = "aAbBz\x82\xa0\x95\x5c\x83\x41\n";
    const auto random_bytes = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += alphabet[rng() % alphabet.size()];
        return s;
    };
    const std::size_t budgets[] = {0, 200, 2000, literal_set::default_row_budget};
    for (int trial = 0; trial < 3000; ++trial) {
        const bool fold_ascii = trial % 2 == 1;
        std::vector<std::string> strings;
        const std::size_t count = 1 + rng() % (trial % 10 == 0 ? 300 : 12);
        while (strings.size() < count) {
            const unsigned kind = rng() % 4;
            if (kind == 0 && !strings.empty()) {  // a prefix or an extension of another
                std::string other = strings[rng() % strings.size()];
                strings.push_back(rng() % 2 && other.size() > 1
                                      ? other.substr(0, 1 + rng() % (other.size() - 1))
                                      : other + random_bytes(1 + rng() % 3));
            } else if (kind == 1) {
                strings.push_back(random_bytes(1));
            } else {
                strings.push_back(random_bytes(1 + rng() % 6));
            }
        }
        std::string text = random_bytes(rng() % 200);
        for (int k = static_cast<int>(rng() % 4); k > 0; --k)
            text.insert(rng() % (text.size() + 1), strings[rng() % strings.size()]);
        const std::vector<std::string_view> views(strings.begin(), strings.end());
        const literal_set set(views, fold_ascii, budgets[rng() % std::size(budgets)]);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto* end = begin + text.size();

        std::vector<occurrence> got;
        set.for_each(begin, end, [&](const std::uint8_t* start, std::uint32_t string) {
            const auto length = strings[string].size();
            got.emplace_back(static_cast<std::size_t>(start - begin) + length - 1, 0 - length,
                             string);
            return true;
        });
        const std::vector<occurrence> expected = plain_loop(text, strings, fold_ascii);
        ASSERT_EQ(got, expected) << "trial " << trial << " text " << ::testing::PrintToString(text);
        const std::uint8_t* first = set.find_end(begin, end);
        if (expected.empty()) {
            EXPECT_EQ(first, nullptr) << "trial " << trial;
        } else {
            EXPECT_EQ(first, begin + std::get<0>(expected.front())) << "trial " << trial;
        }
    }
}

TEST(LiteralSet, VisitStopsTheSearch) {
    const std::vector<std::string_view> strings = {"ab", "b", "abc"};
    const literal_set set(strings, false);
    const std::string text = "xabcab";
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
    std::vector<std::uint32_t> seen;
    EXPECT_FALSE(
        set.for_each(begin, begin + text.size(), [&](const std::uint8_t*, std::uint32_t s) {
            seen.push_back(s);
            return seen.size() < 2;
        }));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1}));  // "ab" and "b", both ending at 2
    // A range that cuts an occurrence does not hold it.
    EXPECT_EQ(set.find_end(begin, begin + 2), nullptr);
    EXPECT_EQ(set.find_end(begin + 3, begin + text.size()), begin + 5);
}

}  // namespace
}  // namespace sjgrep
