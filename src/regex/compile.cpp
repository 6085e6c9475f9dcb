// Placeholder: the compile driver is being written.
#include "regex/compile.h"

namespace sjgrep {
compiled_expr compile_expr(regex_engine& engine, const char*) {
    engine.re_error = RE_SYNTAX;
    return compiled_expr();
}
void optimise_first_state(compiled_expr) {}
}  // namespace sjgrep
