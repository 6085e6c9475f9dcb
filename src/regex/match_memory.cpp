// Growth of the matcher's stack and visited set.
#include "regex/match_memory.h"

#include <cstdlib>
#include <cstring>

namespace sjgrep {
namespace {

constexpr std::size_t first_stack_entries = 256;
constexpr std::size_t first_visited_words = 256;

}  // namespace

grown_block::~grown_block() {
    std::free(data_);
}

// Doubles the block, cut to the limit. With 2048 bytes held and 2056 needed, a limit of 3000 gives
// 3000, while a limit of 2050 fails. On failure the old block and its size stay valid.
bool grown_block::reserve(std::size_t needed_bytes, std::size_t limit, bool zero) {
    if (needed_bytes <= bytes_) return true;
    std::size_t bytes = bytes_ * 2;
    if (bytes < needed_bytes) bytes = needed_bytes;
    if (bytes > limit) bytes = limit;
    if (bytes < needed_bytes) return false;
    void* grown = std::realloc(data_, bytes);
    if (grown == nullptr) return false;
    // Only the new tail is zeroed, so this must run before bytes_ changes.
    if (zero) std::memset(static_cast<char*>(grown) + bytes_, 0, bytes - bytes_);
    data_ = grown;
    bytes_ = bytes;
    return true;
}

bool backtrack_stack::grow(std::size_t limit) {
    // One entry more is enough to ask for, since reserve doubles: 256 entries become 512 if the
    // limit allows.
    const std::size_t wanted = capacity_ == 0 ? first_stack_entries : capacity_ + 1;
    if (!block_.reserve(wanted * sizeof(stack_entry), limit, false)) return false;
    capacity_ = block_.bytes() / sizeof(stack_entry);
    return true;
}

void visited_set::clear() {
    // Words past used_words_ must already be zero, as grow leaves them.
    if (used_words_ != 0) std::memset(words(), 0, used_words_ * sizeof(std::uint64_t));
    used_words_ = 0;
}

bool visited_set::grow(std::size_t needed_words, std::size_t limit) {
    if (needed_words < first_visited_words) needed_words = first_visited_words;
    if (!block_.reserve(needed_words * sizeof(std::uint64_t), limit, true)) return false;
    capacity_words_ = block_.bytes() / sizeof(std::uint64_t);
    return true;
}

}  // namespace sjgrep
