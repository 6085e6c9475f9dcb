// The position graph and the state lists built from it.
//
// A position is an index into the wrapped token string; every atom, parenthesis, bar and
// operator has one, and the NUL at the end is the end position. build_position gives each
// position its follow list, its bypass and, for a class, its item list in class_text.
// build_states then closes these lists over the empty positions and the bypasses and writes, in
// the work area, the start list and one state list per position that can be matched, each entry
// paired with a follow slot naming the list reached after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/engine.h"

namespace sjgrep {

// Builds position `index` of the wrapped token string in `graph`. Returns the number of bytes
// the position takes (1; 2 for a double-byte character; a class's whole length), or a negative
// code: -3 class storage full, -4 a follow list or the group stack overflows, or the code that
// skip_atom left in re_error. Positions must be built in string order from 0.
int build_position(regex_engine& engine, std::uint8_t* graph, std::size_t index);

// Builds every position of the wrapped token string in `graph` (its length at offset 0), from
// an empty class store and group stack. Returns false with re_error set on failure.
bool build_graph(regex_engine& engine, std::uint8_t* graph);

// Writes the class copies, the state lists and their follow slots into `work`. Returns the end
// of the state-list area, or null with re_error set to -9 when the lists do not fit.
std::uint8_t* build_states(regex_engine& engine, std::uint8_t* work, std::uint8_t* graph);

// Closes a 0-terminated list of 16-bit position addresses in place over the empty positions
// and the bypasses; `capacity` counts the words the list may use, terminator included. Returns
// false when the closure would not fit.
bool close_list(std::uint8_t* list, std::size_t capacity, const std::uint8_t* graph);

// Writes the indexes of a closed list at `out` (two bytes for a double-byte literal or a class)
// and the end mark 0xFF. Returns the byte after the end mark, or null when the list would pass
// `limit`.
std::uint8_t* write_list(std::uint8_t* out, const std::uint8_t* limit, const std::uint8_t* list,
                         const std::uint8_t* graph);

// Removes the first entry of a 0-terminated list of 16-bit words; the rest moves up.
void drop_first(std::uint8_t* list);

}  // namespace sjgrep
