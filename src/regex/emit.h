// Automaton emission: turns the state lists of the work area into the table automaton of a
// compiled_expr record (state code, target words, state tables and db_items lists), and the
// first-state rewrite that readies a record for searching.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/compile.h"
#include "regex/compile_layout.h"
#include "regex/engine.h"

namespace sjgrep {

// The cursors that the emission steps share. Offsets are from the record's start; the target
// word of the code byte at offset k lies at record_layout::target_of(k).
struct emit_cursors {
    regex_engine& engine;
    compile_options options;
    record_writer record;
    work_area work;
    std::size_t code = record_layout::state_code;  // next state-code byte
    std::size_t table = record_layout::tables;     // next byte of the table area
    std::size_t table_limit = 0;                   // the work area's start, as a record offset
};

// Emits the automaton of one expression into `record` from the state lists in `work`. On
// success moves arena_free to the end of the last table or list and returns true; on failure
// returns false with re_error set (-4, -8, -9) and leaves arena_free alone. Under whole-word
// mode `.` takes only word characters.
bool emit_automaton(regex_engine& engine, std::uint8_t* record, std::uint8_t* work,
                    compile_options options);

// Emits one state for the state list at `list` at the code cursor: a literal run when the list
// is a single literal (the lists that follow it are swallowed while they are single literals
// too), a table state otherwise. `first` is set for the start state. 1 or a negative code.
int emit_state(emit_cursors& cursors, const std::uint8_t* list, bool first);

// Emits a table state with its 280-byte state table. 1 or a negative code.
int emit_table_state(emit_cursors& cursors, const std::uint8_t* list, bool first);

// Gives class position `position` (bit `bit`) of `table` its kind, its table bits and its
// db_items list at the table cursor. 1, -8 for a malformed range, -9 when the list does not fit.
int emit_class(emit_cursors& cursors, state_table_writer table, const std::uint8_t* class_items,
               std::uint8_t bit, std::size_t position);

// The first-state rewrite: a first state that is one plain class becomes a skip table, and
// every table-state first state gets its end sentinel at byte 0. Applied once per record,
// right after its compile (compile_for_search); applying it again does nothing.
void optimise_first_state(record_writer record);

}  // namespace sjgrep
