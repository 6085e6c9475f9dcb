// The literal search: every engine (memchr, SSE2, AVX2) against a straightforward search on
// exact-size ranges, occurrences cut by the range's end, case folding, and the byte ranking.
#include "scan/literal_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sjgrep {
namespace {

// The bytes that find_literal lets complete an occurrence cut by the range's end: the
// literal's first bytes, all of them under fold_case and, under completes_cut_literals, for
// literals of 5 to 70 bytes, else the first one alone.
std::string tail_for(bool fold_case, bool skip_on, const std::string& lit) {
    const bool whole = fold_case || (skip_on && lit.size() >= 5 && lit.size() <= 70);
    return lit.substr(0, whole ? lit.size() : 1);
}

std::uint8_t fold(std::uint8_t b) {
    return b >= 'A' && b <= 'Z' ? b + 0x20 : b;
}

// The straightforward answer: the first start inside the range where every literal byte agrees
// with the range followed by the tail.
long naive_find(const std::string& range, const std::string& lit, const std::string& tail,
                bool folded) {
    if (range.empty()) return -1;
    if (lit.empty()) return 0;
    const std::string text = range + tail;
    for (std::size_t p = 0; p < range.size(); ++p) {
        std::size_t i = 0;
        while (i < lit.size() && p + i < text.size()) {
            auto a = static_cast<std::uint8_t>(text[p + i]);
            auto b = static_cast<std::uint8_t>(lit[i]);
            if (folded ? fold(a) != fold(b) : a != b) break;
            ++i;
        }
        if (i == lit.size()) return static_cast<long>(p);
    }
    return -1;
}

// Runs find_literal on a heap copy of exactly the range's bytes, so that under ASan a read
// behind the range is an error, and on a copy followed by the literal's length plus one bytes
// of `behind`, which a search reading there could take for the rest of an occurrence. Both
// answers must agree.
long run_find(const literal_search& search, const std::string& range, const std::string& lit,
              const std::string& behind) {
    const literal_plan plan = plan_literal(search, lit.c_str());
    const std::vector<std::uint8_t> exact(range.begin(), range.end());
    std::vector<std::uint8_t> room = exact;
    for (std::size_t i = 0; i <= lit.size(); ++i)
        room.push_back(static_cast<std::uint8_t>(behind[i % behind.size()]));
    const std::uint8_t* in_exact = find_literal(search, exact.data(), plan, range.size());
    const std::uint8_t* in_room = find_literal(search, room.data(), plan, range.size());
    const long at = in_room ? static_cast<long>(in_room - room.data()) : -1;
    EXPECT_EQ(in_exact ? static_cast<long>(in_exact - exact.data()) : -1, at)
        << "the bytes behind the range changed the answer";
    return at;
}

struct literal_case {
    const char* range;
    const char* literal;
    bool fold_case;
    bool skip_on;
    long expected;
};

TEST(FindLiteral, DefinedAnswersAtTheEdges) {
    const literal_case cases[] = {
        {"", "", false, false, -1},          // empty range, even for an empty literal
        {"abc", "", false, false, 0},        // empty literal: the range's start
        {"abc", "abc", false, false, 0},     // at the first byte
        {"xxabc", "abc", false, true, 2},    // ending on the last byte
        {"ab", "abc", false, false, -1},     // longer than the range
        {"a", "aa", false, false, 0},        // the first byte completes a period-1 literal
        {"ab", "aba", false, false, 0},      // ... and one whose last byte is its first
        {"xaa", "aaaa", false, true, -1},    // 4 bytes: the first byte alone cannot complete it
        {"xaa", "aaaaa", false, true, 1},    // 5 bytes: the whole literal may complete it
        {"xaa", "aaaaa", false, false, -1},  // ... but not without completes_cut_literals
        {"xAbC", "abc", true, false, 1},     // folded, any mix of cases
        {"xyABC", "aBc", true, true, 2},
        {"zzA", "a", true, false, 2},  // one-byte folded, both directions
        {"zza", "A", true, false, 2},
        {"\x82\xa0\x82\xa9", "\x82\xa9", false, false, 2},  // bytes from 0x80 up
        {"\xc1x", "\xe1", true, false, -1},                 // never folded
    };
    for (const auto& c : cases) {
        literal_search search;
        search.fold_case = c.fold_case;
        search.completes_cut_literals = c.skip_on;
        EXPECT_EQ(run_find(search, c.range, c.literal, "\xff"), c.expected)
            << "range '" << c.range << "' literal '" << c.literal << "'";
    }
}

// An occurrence that the bytes behind the range would complete, at every distance from the
// range's start (so at every place of a search that takes many starts at once).
TEST(FindLiteral, BytesBehindTheRangeAreNotSearched) {
    struct cut_case {
        const char* inside;
        const char* behind;
        const char* literal;
        bool fold_case;
        bool skip_on;
    };
    const cut_case cases[] = {
        {"a", "b", "ab", false, false},
        {"ab", "c", "abc", false, false},
        {"abcd", "ef", "abcdef", false, true},
        {"Ab", "C", "aBc", true, false},
    };
    for (const auto& c : cases) {
        for (std::size_t pad = 0; pad < 100; ++pad) {
            literal_search search;
            search.fold_case = c.fold_case;
            search.completes_cut_literals = c.skip_on;
            EXPECT_EQ(run_find(search, std::string(pad, 'x') + c.inside, c.literal, c.behind), -1)
                << c.literal << " after " << pad << " bytes";
        }
    }
}

TEST(FindLiteral, LiteralsAtBothSidesOfTheSkipLimits) {
    for (std::size_t len : {4u, 5u, 70u, 71u}) {
        const std::string lit(len, 'q');
        const std::string range = "x" + lit.substr(0, len - 2);  // the copy completes it
        for (int skip_on = 0; skip_on < 2; ++skip_on) {
            literal_search search;
            search.completes_cut_literals = skip_on;
            const bool skip = skip_on && len >= 5 && len <= 70;
            EXPECT_EQ(run_find(search, range, lit, "\xff"), skip ? 1 : -1) << len << " " << skip_on;
            EXPECT_EQ(run_find(search, range + lit + "x", lit, "\xff"), 1) << len;
        }
    }
}

TEST(FindLiteral, PlanMadeUnderAnotherFoldCaseIsMadeAgain) {
    literal_search search;
    const literal_plan plan = plan_literal(search, "Error");
    const std::string text = "xx ERROR error Error";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(find_literal(search, bytes, plan, 20), bytes + 15);
    search.fold_case = true;
    EXPECT_EQ(find_literal(search, bytes, plan, 20), bytes + 3);
}

// Random ranges and literals over a small alphabet (so that occurrences, near misses and
// occurrences cut by the range's end are common), two literals a trial, against the
// straightforward answer with the tail that find_literal allows for the literal. Ranges run to
// hundreds of bytes, with the occurrence anywhere in them, so that a search taking many starts
// at once meets it in its main loop, in its last starts and in ranges too short for either;
// copies with one byte changed, or with the letters' cases swapped, stand before it.
TEST(FindLiteral, EveryMethodAgreesWithTheNaiveSearch) {
    std::mt19937 rng(12345);
    const std::string alphabet = "aAbB@`\x82\xa0\x0a";
    auto random_text = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += alphabet[rng() % alphabet.size()];
        return s;
    };
    auto random_literal = [&](std::size_t n) {
        std::string s = random_text(n);
        if (rng() % 3 == 0) s = std::string(n, 'a');  // periodic: its tail completes it
        return s;
    };
    auto near_copy = [&](std::string s, bool fold_case) {
        for (char& c : s) {
            if (fold_case && (c | 0x20) >= 'a' && (c | 0x20) <= 'z' && rng() % 2) c ^= 0x20;
        }
        if (!s.empty() && rng() % 2) s[rng() % s.size()] ^= static_cast<char>(1 + rng() % 255);
        return s;
    };
    const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 9, 17, 33, 69, 70, 71, 79, 80, 100};
    for (int fold_case = 0; fold_case < 2; ++fold_case) {
        for (int skip_on = 0; skip_on < 2; ++skip_on) {
            literal_search search;
            search.fold_case = fold_case;
            search.completes_cut_literals = skip_on;
            for (int trial = 0; trial < 3000; ++trial) {
                const std::size_t lit_len = lengths[rng() % std::size(lengths)];
                const std::string lits[2] = {random_literal(lit_len),
                                             random_literal(lengths[rng() % std::size(lengths)])};
                for (const std::string& lit : lits) {
                    std::string range = random_text(rng() % (rng() % 2 ? 40 : 400));
                    for (int copies = rng() % 4; copies > 0; --copies) {
                        range += near_copy(lit, fold_case);
                        range += random_text(rng() % 20);
                    }
                    if (rng() % 2) range += lit;
                    // A cut occurrence, whose rest the bytes behind the range often hold: a
                    // search reading there would find it.
                    std::string behind = random_text(7);
                    if (rng() % 2) {
                        const std::size_t cut = rng() % (lit.size() + 1);
                        range += lit.substr(0, cut);
                        if (rng() % 2) behind = lit.substr(cut) + behind;
                    }
                    if (rng() % 4 == 0) range = random_text(rng() % 300);
                    ASSERT_EQ(run_find(search, range, lit, behind),
                              naive_find(range, lit, tail_for(fold_case, skip_on, lit), fold_case))
                        << "fold " << fold_case << " skip " << skip_on << " literal length "
                        << lit.size() << " range length " << range.size();
                }
            }
        }
    }
}

}  // namespace
}  // namespace sjgrep
