// Readable dumps of what the expression compiler leaves behind, for tests and debugging: the
// state lists of the work area and the automaton, tables and literals of a compiled record.
#pragma once

#include <cstdint>
#include <string>

#include "regex/compile_layout.h"
#include "regex/engine.h"

namespace sjgrep::test {

// The state lists of a work area after build_states, one line per list in area order:
// "L<offset>: <entry>><follow list> ..." with offsets counted from the area's start. Entries
// are 'c' for a literal byte (\xNN when not printable), '\xLL\xTT' for a double-byte literal,
// [k] for class k, and accept ^ $ . \< \> \w for the other kinds; an accept entry has no
// follow list.
std::string dump_state_lists(const std::uint8_t* work);

// The automaton of a record, one line per state and per position, then its literals:
//   "@<offset> run \"abc\" -> accept"
//   "@<offset> table" / "@<offset> class-scan stop{...}", then for each position
//   "  p<i> <kind> {<bytes with its bit>} [db <items>] -> <target>"
//   "literals <n>: \"...\" ..."
// Byte sets are written as 'c' or 0xNN, runs of three or more as a range. A target word that
// should be 0 (filler, run bytes) and is not is shown as "!target".
std::string dump_record(compiled_expr record);

// The writer of a record in the engine's arena, for tests that apply the first-state rewrite
// themselves: the arena's own bytes, which a compiled_expr only reads.
inline record_writer writer_of(regex_engine& engine, compiled_expr record) {
    return record_writer(engine.arena.block + (record.base() - engine.arena.block));
}

// One byte set in the dump's notation, e.g. "{'a'-'c' 0x0d}".
std::string byte_set_text(const bool (&member)[256]);

}  // namespace sjgrep::test
