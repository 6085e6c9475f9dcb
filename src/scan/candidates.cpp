// The candidate table: one entry per required literal, its next occurrence in the block; or,
// for an exact set of strings, one entry per distinct rarest byte, found by memchr and kept
// only where one of the strings that share it lies around it.
#include "scan/candidates.h"

#include <cstring>

namespace sjgrep {

candidate_table::candidate_table(const literal_search& finder, const char* const* literals,
                                 int count)
    : finder_(&finder), literals_(literals), count_(count) {}

candidate_table::candidate_table(exact_set, const char* const* strings, int count)
    : finder_(nullptr), literals_(strings), count_(0), string_count_(count) {
    if (make_start_set(strings, count, start_set_)) {
        // One entry, found by the start set, for every string; the strings ordered by their
        // first bytes, so that a candidate is compared with those that start as it does.
        by_start_set_ = true;
        count_ = 1;
        for (int i = 0; i < string_count_; ++i) {
            int at = i;
            for (; at > 0 && static_cast<std::uint8_t>(string_[at - 1][0]) >
                                 static_cast<std::uint8_t>(strings[i][0]);
                 --at) {
                string_[at] = string_[at - 1];
                length_[at] = length_[at - 1];
            }
            string_[at] = strings[i];
            length_[at] = std::strlen(strings[i]);
        }
        first_string_[1] = string_count_;
        return;
    }
    int entry_of[max_strings] = {};
    for (int i = 0; i < string_count_; ++i) {
        const auto byte = static_cast<std::uint8_t>(
            strings[i][rarest_byte_index(strings[i], std::strlen(strings[i]))]);
        int entry = 0;
        while (entry < count_ && entry_byte_[entry] != byte)
            ++entry;
        if (entry == count_) entry_byte_[count_++] = byte;
        entry_of[i] = entry;
    }
    // The strings in the order of their entries, so that each entry checks only its own.
    int placed = 0;
    for (int entry = 0; entry < count_; ++entry) {
        first_string_[entry] = placed;
        for (int i = 0; i < string_count_; ++i) {
            if (entry_of[i] != entry) continue;
            string_[placed] = strings[i];
            length_[placed] = std::strlen(strings[i]);
            rarest_[placed] = rarest_byte_index(strings[i], length_[placed]);
            ++placed;
        }
    }
    first_string_[count_] = placed;
}

candidate_table::candidate_table(const literal_set& set)
    : finder_(nullptr), set_(&set), literals_(nullptr), count_(1) {}

const std::uint8_t* candidate_table::search(int entry, std::uint8_t* from) const {
    if (set_ != nullptr) return set_->find_end(from, end_);
    if (finder_ == nullptr) return next_exact(entry, from);
    return find_literal(*finder_, from, plan_[entry], static_cast<std::size_t>(end_ - from));
}

// Whether one of the entry's strings lies wholly inside the block with its rarest byte at `hit`.
bool candidate_table::string_around(int entry, const std::uint8_t* hit) const {
    for (int i = first_string_[entry]; i < first_string_[entry + 1]; ++i) {
        if (static_cast<std::size_t>(hit - begin_) < rarest_[i]) continue;
        const std::uint8_t* start = hit - rarest_[i];
        if (static_cast<std::size_t>(end_ - start) >= length_[i] &&
            std::memcmp(start, string_[i], length_[i]) == 0)
            return true;
    }
    return false;
}

// Whether one of the strings of the start set lies wholly inside the block from `start`.
bool candidate_table::string_from(const std::uint8_t* start) const {
    const auto room = static_cast<std::size_t>(end_ - start);
    for (int i = 0; i < string_count_; ++i) {
        const auto* string = reinterpret_cast<const std::uint8_t*>(string_[i]);
        if (string[0] < start[0]) continue;
        if (string[0] > start[0]) return false;
        if (room >= length_[i] && std::memcmp(start, string, length_[i]) == 0) return true;
    }
    return false;
}

// The next place of the entry's byte at or after `from` around which one of its strings lies
// wholly inside the block; under the start set, the next start of one of the strings.
const std::uint8_t* candidate_table::next_exact(int entry, const std::uint8_t* from) const {
    if (by_start_set_) {
        const auto reach = static_cast<std::size_t>(start_set_.reach);
        while (static_cast<std::size_t>(end_ - from) >= reach) {
            const std::uint8_t* start = find_start_candidate(
                start_set_, from, static_cast<std::size_t>(end_ - from) - reach + 1);
            if (start == nullptr || string_from(start)) return start;
            from = start + 1;
        }
        return nullptr;
    }
    const std::uint8_t byte = entry_byte_[entry];
    while (from < end_) {
        const auto* hit = static_cast<const std::uint8_t*>(
            std::memchr(from, byte, static_cast<std::size_t>(end_ - from)));
        if (hit == nullptr || string_around(entry, hit)) return hit;
        from = hit + 1;
    }
    return nullptr;
}

void candidate_table::fill(std::uint8_t* begin, std::uint8_t* end) {
    begin_ = begin;
    end_ = end;
    if (finder_ != nullptr) {
        for (int i = 0; i < count_; ++i)
            plan_[i] = plan_literal(*finder_, literals_[i]);
    }
    for (int i = 0; i < count_; ++i)
        next_[i] = search(i, begin);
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
        next_[i] = search(i, from);
    }
}

}  // namespace sjgrep
