// Compiling an expression text into a compiled_expr record in the compile arena.
#pragma once

#include <cstddef>
#include <string_view>

#include "regex/engine.h"
#include "regex/record.h"

namespace sjgrep {

// What one compile is asked for beyond the text; the engine holds what is the same for a run.
struct compile_options {
    // Whole-word mode: the expression is wrapped between word boundaries and `.` takes only
    // word characters.
    bool word_mode = false;
};

// An arena size that holds `records` records of the largest size a compile can make, the work
// area above them and the rewritten text that the equivalence expansion parks at its top, so
// that none of those compiles fails for want of room. Pages of the block that no record
// reaches are never touched.
std::size_t arena_size_for(std::size_t records);

// Compiles an expression text (a 0 byte in it is a character). Returns the record, or a null record
// with re_error holding the failure's code. The record is as emitted: searching it wants the
// first-state rewrite, which compile_for_search adds.
compiled_expr compile_expr(regex_engine& engine, std::string_view text,
                           compile_options options = {});

// Compiles a text into a record for searching: compile_expr, then the first-state rewrite
// (optimise_first_state).
compiled_expr compile_for_search(regex_engine& engine, std::string_view text,
                                 compile_options options = {});

}  // namespace sjgrep
