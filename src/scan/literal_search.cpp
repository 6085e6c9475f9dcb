// Placeholder: the literal prefilter is being written.
#include "scan/literal_search.h"

#include <cstring>

namespace sjgrep {
literal_search::literal_search() { std::memset(last_literal, ' ', sizeof last_literal); }
const std::uint8_t* find_literal(literal_search&, std::uint8_t*, const char*, std::size_t) {
    return nullptr;
}
void build_skip_table(literal_search&, const char*, std::size_t) {}
}  // namespace sjgrep
