// Test support: random expressions of the plain syntax (literals, `.`, classes, `*`, `+`, `?`,
// alternatives, groups, `^` and `$`) as reference-matcher trees, and random Shift-JIS lines,
// short and long, for the differential tests.
//
// The generator keeps to the forms whose meaning the compiler does not leave to choice: `^` only
// starts and `$` only ends a top-level alternative, with no operator; no alternative is empty;
// a top-level alternative starts with a literal, a class, `.` without operator, `^`, or `.*`
// followed by no `.` with an operator and no group (so the rewrites of starred atoms and of
// groups never make or unmake a leading `.*`, which anchors its alternative).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "regex/reference_matcher.h"

namespace sjgrep::test {

// Characters of the texts and expressions. ア and 0x83 0x61 have the trail bytes A and a,
// ＝ a trail byte that is also a lead byte; ｱ is half-width katakana. The 0 byte is a
// character as well, met now and then (character(), a range of the classes).
inline constexpr std::uint16_t single_chars[] = {'a', 'b', 'c', 'A', ' ', 0xB1};
inline constexpr std::uint16_t double_chars[] = {0x82A0, 0x82A2, 0x8341, 0x8181, 0x88EA, 0x8361};
inline constexpr ref_member single_ranges[] = {
    {'a', 'b', false}, {' ', 0xB1, false}, {'c', 'a', false}, {0, ' ', false}};
inline constexpr ref_member double_ranges[] = {
    {0x82A0, 0x82A2, true}, {0x8181, 0x88EA, true}, {0x8341, 0xEAA4, true}};

class generator {
  public:
    explicit generator(unsigned seed) : random_(seed) {}

    bool chance(int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random_) < percent;
    }
    int between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[between(0, static_cast<int>(N) - 1)];
    }

    std::uint16_t character() {
        if (chance(4)) return 0;
        return chance(50) ? pick(single_chars) : pick(double_chars);
    }

    std::string text() {
        std::string out;
        int length = between(0, 9);
        for (int i = 0; i < length; ++i) {
            if (chance(5)) {
                out += chance(50) ? '\r' : '\n';
                continue;
            }
            std::uint16_t c = character();
            if (c > 0xFF) out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
        if (chance(15)) out += '\r';
        if (chance(5)) out += '\x82';  // a lead byte with nothing after it
        return out;
    }

    // A long line: runs of one to three of the generator's characters, with another character
    // once in a while (how often varies from line to line), so that an expression's first
    // character may be found at the start, far in, or nowhere. CR only at the end.
    std::string long_text() {
        const std::size_t length = chance(80) ? between(1000, 10000) : between(10000, 100000);
        std::uint16_t palette[3];
        const int colours = between(1, 3);
        for (int i = 0; i < colours; ++i)
            palette[i] = character();
        const int rarity = chance(20) ? 50 : between(500, 20000);
        std::string out;
        std::uint16_t run_char = palette[0];
        int run_left = 0;
        while (out.size() < length) {
            if (run_left == 0) {
                run_char = palette[between(0, colours - 1)];
                run_left = between(1, 3000);
            }
            --run_left;
            const std::uint16_t c = between(0, rarity) == 0 ? character() : run_char;
            if (c > 0xFF) out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
        if (chance(20)) out += '\r';
        if (chance(5)) out += '\x82';  // a lead byte with nothing after it
        return out;
    }

    ref_node expression() {
        ref_node top{ref_node::choice, 0, false, {}, {}};
        int alternatives = between(1, 3);
        for (int i = 0; i < alternatives; ++i)
            top.kids.push_back(top_alternative());
        return top;
    }

  private:
    static ref_node leaf(ref_node::kind_t kind) { return ref_node{kind, 0, false, {}, {}}; }

    ref_node literal() {
        ref_node n = leaf(ref_node::literal);
        n.code = character();
        return n;
    }

    ref_node char_class() {
        ref_node n = leaf(ref_node::char_class);
        n.negated = chance(30);
        int members = between(1, 3);
        for (int i = 0; i < members; ++i) {
            switch (between(0, 3)) {
                case 0: {
                    std::uint16_t c = pick(single_chars);
                    n.members.push_back({c, c, false});
                    break;
                }
                case 1: {
                    std::uint16_t c = pick(double_chars);
                    n.members.push_back({c, c, true});
                    break;
                }
                case 2:
                    n.members.push_back(pick(single_ranges));
                    break;
                default:
                    n.members.push_back(pick(double_ranges));
                    break;
            }
        }
        return n;
    }

    ref_node with_operator(ref_node atom) {
        int roll = between(0, 7);
        ref_node::kind_t op = roll == 5   ? ref_node::plus
                              : roll == 6 ? ref_node::star
                              : roll == 7 ? ref_node::quest
                                          : ref_node::sequence;
        if (op == ref_node::sequence) return atom;
        ref_node n = leaf(op);
        n.kids.push_back(std::move(atom));
        return n;
    }

    // A literal or a class with any operator, or `.` without one.
    ref_node leading_atom() {
        int roll = between(0, 4);
        if (roll == 0) return leaf(ref_node::any);
        return with_operator(roll < 3 ? literal() : char_class());
    }

    ref_node atom(int depth) {
        int roll = between(0, 9);
        if (roll < 5) return with_operator(literal());
        if (roll < 7) return with_operator(leaf(ref_node::any));
        if (roll < 9 || depth >= 2) return with_operator(char_class());
        ref_node group = leaf(ref_node::choice);
        int alternatives = between(1, 3);
        for (int i = 0; i < alternatives; ++i) {
            ref_node seq = leaf(ref_node::sequence);
            int atoms = between(1, 3);
            for (int j = 0; j < atoms; ++j)
                seq.kids.push_back(atom(depth + 1));
            group.kids.push_back(std::move(seq));
        }
        return with_operator(std::move(group));
    }

    ref_node top_alternative() {
        ref_node seq = leaf(ref_node::sequence);
        int atoms = between(0, 3);
        if (chance(15)) {
            seq.kids.push_back(leaf(ref_node::line_start));
        } else if (chance(12)) {
            ref_node any_star = leaf(ref_node::star);
            any_star.kids.push_back(leaf(ref_node::any));
            seq.kids.push_back(std::move(any_star));
            if (atoms > 0) {
                seq.kids.push_back(chance(50) ? literal() : char_class());
                --atoms;
            }
        } else {
            seq.kids.push_back(leading_atom());
            --atoms;
        }
        for (int i = 0; i < atoms; ++i)
            seq.kids.push_back(atom(0));
        if (chance(15)) seq.kids.push_back(leaf(ref_node::line_end));
        return seq;
    }

    std::mt19937 random_;
};

}  // namespace sjgrep::test
