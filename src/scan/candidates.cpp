// The candidate table: one entry per required literal, its next occurrence in the block.
#include "scan/candidates.h"

namespace sjgrep {

candidate_table::candidate_table(literal_search& finder, const search_state& search)
    : candidate_table(finder, search.literal_list, search.literal_count) {}

candidate_table::candidate_table(literal_search& finder, const char* const* literals, int count)
    : finder_(finder), literals_(literals), count_(count) {}

void candidate_table::fill(std::uint8_t* begin, std::uint8_t* end) {
    end_ = end;
    for (int i = 0; i < count_; ++i) {
        next_[i] =
            find_literal(finder_, begin, literals_[i], static_cast<std::size_t>(end - begin));
    }
}

const std::uint8_t* candidate_table::lowest() const {
    const std::uint8_t* best = nullptr;
    for (int i = 0; i < count_; ++i)
        if (next_[i] && (!best || next_[i] < best)) best = next_[i];
    return best;
}

void candidate_table::move_past(const std::uint8_t* line_feed) {
    std::uint8_t* from = end_ - (end_ - line_feed - 1);
    for (int i = 0; i < count_; ++i) {
        if (!next_[i] || next_[i] > line_feed) continue;
        next_[i] = find_literal(finder_, from, literals_[i], static_cast<std::size_t>(end_ - from));
    }
}

}  // namespace sjgrep
