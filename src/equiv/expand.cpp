// Placeholder: the pattern expansion is being written.
#include "equiv/equiv.h"
#include "regex/compile.h"

namespace sjgrep {
compiled_expr expand_and_compile(regex_engine& engine, const char* text, const char*) {
    return compile_expr(engine, text);
}
std::uint8_t* rewrite_expression(regex_engine&, std::uint8_t*, std::uint8_t*, const std::uint8_t*,
                                 const char*) {
    return nullptr;
}
void normalise_key(std::uint8_t*) {}
}  // namespace sjgrep
