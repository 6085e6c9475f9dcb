// Placeholder: the tokenizer is being written.
#include "regex/tokens.h"

namespace sjgrep {
std::uint8_t* tokenize_step(regex_engine&, std::uint8_t* p) { return p + 1; }
std::uint8_t* skip_atom(regex_engine&, std::uint8_t* p) { return p + 1; }
std::uint8_t* skip_alternative(std::uint8_t* p) { return p; }
int wrap_expression(regex_engine&, std::uint8_t*, const std::uint8_t*) { return 0; }
}  // namespace sjgrep
