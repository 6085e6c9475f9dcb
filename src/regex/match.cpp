// Placeholder: the matcher is being written.
#include "regex/match.h"

namespace sjgrep {
int re_match(regex_engine&, compiled_expr, const std::uint8_t*, const std::uint8_t*,
             const std::uint8_t** pos, std::size_t* len) {
    *pos = nullptr;
    *len = 0;
    return 0;
}
bool inside_double_byte(const std::uint8_t*, const std::uint8_t*) { return false; }
}  // namespace sjgrep
