// The required literals of a run's first expression as the prefilter takes them: the ones the
// compiler found (regex/literals.h), copied out of the record, and the rules for which of them
// a prefilter may trust.
#pragma once

#include <string_view>

#include "regex/compile.h"
#include "regex/engine.h"
#include "regex/record.h"

namespace sjgrep {

// The literals in a copy of their own (`list` points into `text`, so the copy stays where it
// was made). A line that holds none of them gets no match from the first expression; count 0
// when there are none to trust.
struct required_literals {
    static constexpr int max_count = 7;

    required_literals() = default;
    required_literals(const required_literals&) = delete;
    required_literals& operator=(const required_literals&) = delete;

    const char* list[max_count + 1] = {};
    int count = 0;
    char text[record_layout::literal_area_size + 1] = {};
};

// Takes the required literals of the first expression, `record`, compiled from `text` with
// `options`. The prefilter compares their bytes, folding ASCII case alone under fold_case (-i),
// so:
// - under fold_case the record was compiled from a text rewritten into bracket classes, which
//   yield no literal: `text` is compiled once more as it is, for its literals, and that compile
//   is given back at once; and a literal with a full-width letter, which -i matches in both
//   cases, would throw out lines that match, so then none is taken;
// - an empty literal rules no line out, so the others cannot either (a line may match by the
//   alternative whose literal is empty): then none is taken; nor when one does not end inside
//   the record's literal area.
// Returns false, with re_error set, when the second compile fails.
bool take_required_literals(regex_engine& engine, compiled_expr record, std::string_view text,
                            compile_options options, bool fold_case, required_literals& out);

}  // namespace sjgrep
