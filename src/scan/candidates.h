// Candidate lines of a block: the lines that hold an occurrence of one of the required
// literals, found by searching the rest of the block for each literal and moving each entry on
// past every candidate line. Lines between candidates are never looked at.
#pragma once

#include <cstdint>

#include "scan/scan.h"

namespace sjgrep {

class candidate_table {
  public:
    candidate_table(literal_search& finder, const search_state& search);
    // The same over any list of at most 8 literals (the prefilter's needles).
    candidate_table(literal_search& finder, const char* const* literals, int count);

    // The next occurrence of every literal from `begin` to `end` (the data's end, with the
    // spare room of block_reader behind it).
    void fill(std::uint8_t* begin, std::uint8_t* end);
    // The lowest occurrence, or null when the rest of the block holds none.
    const std::uint8_t* lowest() const;
    // Every entry at or before `line_feed` is searched again from the byte after it.
    void move_past(const std::uint8_t* line_feed);

  private:
    literal_search& finder_;
    const char* const* literals_;
    int count_;
    std::uint8_t* end_ = nullptr;
    const std::uint8_t* next_[8] = {};
};

}  // namespace sjgrep
