// Compiling an expression text into a compiled_expr record in the compile arena.
#pragma once

#include "regex/engine.h"
#include "regex/layout.h"

namespace sjgrep {

// Compiles a NUL-terminated expression text. Returns the record, or a null record with
// re_error holding the failure's code.
compiled_expr compile_expr(regex_engine& engine, const char* text);

// The first-state rewrite: a first state that is one plain class becomes a skip table, and
// every table-state first state gets its end sentinel at byte 0. Applied once per record,
// right after its compile; applying it again does nothing.
void optimise_first_state(compiled_expr record);

}  // namespace sjgrep
