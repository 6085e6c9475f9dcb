// Candidate lines of a block: the lines that hold an occurrence of one of the required
// literals, found by searching the rest of the block for each literal (or for all of them at
// once, by a literal set) and moving each entry on past every candidate line. Lines between
// candidates are never looked at.
#pragma once

#include <cstdint>

#include "scan/literal_search.h"
#include "scan/literal_set.h"
#include "scan/start_set.h"

namespace sjgrep {

class candidate_table {
  public:
    // Over a list of at most 8 literals (the prefilter's needles).
    candidate_table(const literal_search& finder, const char* const* literals, int count);
    // Over a set of at most max_strings byte strings, compared exactly, none holding a line
    // feed: where the strings' first bytes make a start set, one entry, standing at the next
    // start of one of them; otherwise one entry per byte that is the rarest of some of the
    // strings, standing at its next place in an occurrence of one of them (so on the
    // occurrence's line either way).
    struct exact_set {};
    candidate_table(exact_set, const char* const* strings, int count);
    // Over a literal set: one entry, standing at the last byte of the occurrence of one of its
    // strings that ends first (so on that occurrence's line).
    explicit candidate_table(const literal_set& set);

    // The next occurrence of every literal from `begin` to `end` (the data's end).
    void fill(std::uint8_t* begin, std::uint8_t* end);
    // The lowest occurrence, or null when the rest of the block holds none.
    const std::uint8_t* lowest() const;
    // Every entry at or before `line_feed` is searched again from the byte after it.
    void move_past(const std::uint8_t* line_feed);

    static constexpr int max_strings = 64;

  private:
    const std::uint8_t* search(int entry, std::uint8_t* from) const;
    const std::uint8_t* next_exact(int entry, const std::uint8_t* from) const;
    bool string_around(int entry, const std::uint8_t* hit) const;
    bool string_from(const std::uint8_t* start) const;

    const literal_search* finder_;  // null for an exact set and a literal set
    const literal_set* set_ = nullptr;
    const char* const* literals_;
    int count_;  // entries: literals, or the distinct rarest bytes of an exact set
    std::uint8_t* begin_ = nullptr;
    std::uint8_t* end_ = nullptr;
    const std::uint8_t* next_[max_strings] = {};
    // The literals prepared for find_literal, made again by each fill.
    literal_plan plan_[max_strings] = {};
    // An exact set: the strings ordered by entry (those of entry e from first_string_[e] to
    // first_string_[e + 1]), each with its length and the index of its rarest byte.
    int string_count_ = 0;
    const char* string_[max_strings] = {};
    std::size_t length_[max_strings] = {};
    std::size_t rarest_[max_strings] = {};
    int first_string_[max_strings + 1] = {};
    std::uint8_t entry_byte_[max_strings] = {};
    // An exact set searched by its start set: one entry, the strings in the order of their
    // first bytes.
    bool by_start_set_ = false;
    start_set start_set_;
};

}  // namespace sjgrep
