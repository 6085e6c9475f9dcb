// Compiling an expression text into a compiled_expr record in the compile arena.
#pragma once

#include "regex/engine.h"
#include "regex/layout.h"

namespace sjgrep {

// What one compile is asked for beyond the text; the engine holds what is the same for a run.
struct compile_options {
    // Whole-word mode: the expression is wrapped between word boundaries and `.` takes only
    // word characters.
    bool word_mode = false;
};

// Compiles a NUL-terminated expression text. Returns the record, or a null record with
// re_error holding the failure's code. The record is as emitted: searching it wants the
// first-state rewrite, which compile_for_search adds.
compiled_expr compile_expr(regex_engine& engine, const char* text, compile_options options = {});

// Compiles a text into a record for searching: compile_expr, then the first-state rewrite
// (optimise_first_state).
compiled_expr compile_for_search(regex_engine& engine, const char* text,
                                 compile_options options = {});

}  // namespace sjgrep
