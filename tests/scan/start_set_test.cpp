// The start-set search against a straightforward one: every start whose bytes at the chosen
// places are among those places' values, on random sets of strings and random texts of every
// length around the lane counts; every occurrence of a string is such a start.
#include "scan/start_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sjgrep {
namespace {

bool naive_candidate(const start_set& set, const std::string& text, std::size_t start) {
    for (int place = 0; place < set.places; ++place) {
        const auto byte = static_cast<std::uint8_t>(text[start + set.offset[place]]);
        bool held = false;
        for (int v = 0; v < set.value_count[place]; ++v)
            held = held || set.values[place][v] == byte;
        if (!held) return false;
    }
    return true;
}

// Every candidate, found by searching again from the one after each.
std::vector<std::size_t> all_candidates(const start_set& set, const std::string& text) {
    std::vector<std::size_t> found;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t reach = static_cast<std::size_t>(set.reach);
    const std::size_t starts = text.size() < reach ? 0 : text.size() - reach + 1;
    for (std::size_t from = 0; from < starts;) {
        const std::uint8_t* p = find_start_candidate(set, bytes + from, starts - from);
        if (p == nullptr) break;
        found.push_back(static_cast<std::size_t>(p - bytes));
        from = found.back() + 1;
    }
    return found;
}

TEST(StartSet, RefusesSetsTooLooseToSearch) {
    const char* one_byte[] = {"ab", "c"};
    start_set set;
    EXPECT_FALSE(make_start_set(one_byte, 2, set));
    // Nine values at every place.
    std::vector<std::string> nine;
    for (char c = 'a'; c < 'a' + 9; ++c)
        nine.push_back(std::string(3, c));
    std::vector<const char*> texts;
    for (const std::string& s : nine)
        texts.push_back(s.c_str());
    EXPECT_FALSE(make_start_set(texts.data(), 9, set));
    nine[8] = "aai";  // eight values left at the first two places
    EXPECT_TRUE(make_start_set(texts.data(), 9, set));
    EXPECT_EQ(set.places, 2);
    EXPECT_EQ(set.reach, 2);
}

TEST(StartSet, EverySearchAgreesWithTheNaiveOne) {
    std::mt19937 rng(777);
    const std::string alphabet = "aAbU\x82\x83\xb8\x4e\x6e\xad\xc0\n";
    auto random_text = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<std::string> strings(1 + rng() % 12);
        for (std::string& s : strings)
            s = random_text(2 + rng() % 5);
        std::vector<const char*> texts;
        for (const std::string& s : strings)
            texts.push_back(s.c_str());
        start_set set;
        if (!make_start_set(texts.data(), static_cast<int>(texts.size()), set)) continue;
        ASSERT_GE(set.places, 2);
        std::string text = random_text(rng() % 120);
        for (int copies = rng() % 3; copies > 0; --copies)
            text.insert(rng() % (text.size() + 1), strings[rng() % strings.size()]);

        std::vector<std::size_t> expected;
        for (std::size_t start = 0; start + set.reach <= text.size(); ++start)
            if (naive_candidate(set, text, start)) expected.push_back(start);
        const std::vector<std::size_t> found = all_candidates(set, text);
        ASSERT_EQ(found, expected) << "trial " << trial << " text length " << text.size();
        for (const std::string& s : strings) {
            for (std::size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 1))
                ASSERT_TRUE(std::binary_search(found.begin(), found.end(), at))
                    << "an occurrence that is no candidate, trial " << trial;
        }
    }
}

}  // namespace
}  // namespace sjgrep
