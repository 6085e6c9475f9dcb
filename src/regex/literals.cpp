// Placeholder: the literal extraction is being written.
#include "regex/literals.h"

namespace sjgrep {
int extract_literal(regex_engine&, std::uint8_t*, std::uint8_t* out) { *out = 0; return 0; }
int collect_literals(regex_engine&, std::uint8_t*, std::uint8_t* buf) { *buf = 0; return 0; }
}  // namespace sjgrep
