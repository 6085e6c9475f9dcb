// Required literals: for each top-level alternative of a token string (not yet wrapped), the
// longest run of literal bytes (text of the expression, never a token code) that every match
// of it must contain. Rewrites the token string
// in place on the way (dissolved groups, merged starred atoms).
#pragma once

#include <cstdint>

#include "regex/engine.h"

namespace sjgrep {

// One alternative starting at `alt`: writes its literal (or an empty string) with its NUL at
// `out`. Returns 1 for a non-empty literal, 0 for none, -6 on a syntax error (re_error -6), or
// 0 with re_error set when skip_atom fails.
int extract_literal(regex_engine& engine, std::uint8_t* alt, std::uint8_t* out);

// The compile's literal loop over the top-level alternatives of `tokens`: leaves the literals
// one after another in `literal_buffer` (which holds the token string's length plus one byte)
// and returns their count (0..7), or -1 with re_error set. Also sets has_line_anchor when the
// token string holds a line anchor anywhere.
int collect_literals(regex_engine& engine, std::uint8_t* tokens, std::uint8_t* literal_buffer);

}  // namespace sjgrep
