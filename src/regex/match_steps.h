// The rules for stepping through a text by a record's states, which the backtracker (match.cpp)
// and the lazily built automaton (match_dfa.cpp) both follow, written here once: which places
// may start a match, what a position takes at a lead byte, and how the first state's scans
// skip to the next place where a candidate may start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/sjis.h"
#include "regex/record.h"
#include "regex/syntax.h"

namespace sjgrep {

// ---- where a match may start ---------------------------------------------------------------
// No match starts on the second byte of a double-byte character. A byte is one exactly when it
// is a trail byte and an odd number of lead-class bytes stands directly before it: the byte
// before that run is no lead byte (or the run starts at a place known to start a character),
// so a character starts at the run's start and the run's bytes pair up from there.

// The lead-class bytes directly before p, counted back no further than `floor`.
inline std::size_t lead_run_before(const std::uint8_t* floor, const std::uint8_t* p) {
    const std::uint8_t* q = p;
    while (q > floor && is_lead_byte(q[-1]))
        --q;
    return static_cast<std::size_t>(p - q);
}

// Whether p is the second byte of a double-byte character, counting from `boundary`: the line
// start, or any place at or before p known to start a character. Reads no byte before it, in
// time bounded by the run of lead-class bytes before p.
inline bool inside_double_byte(const std::uint8_t* boundary, const std::uint8_t* p) {
    return (lead_run_before(boundary, p) & 1) != 0;
}

// The same rule byte by byte: `parity` is that of the run of lead-class bytes before the byte c
// (0 at a place known to start a character).
inline bool is_second_byte(std::uint8_t parity, std::uint8_t c) {
    return parity != 0 && is_trail_byte(c);
}
// The parity of the run before the byte after c.
inline std::uint8_t parity_after(std::uint8_t parity, std::uint8_t c) {
    return is_lead_byte(c) ? parity ^ 1 : 0;
}

// ---- what a position takes at a lead byte --------------------------------------------------
// At a lead byte with a byte after it (before the text's end), only a character position takes
// anything: `.`, a class or a double-byte literal, which take the lead byte and the byte after
// it together. Any other byte a position takes alone, as the state table's bits say.

// Whether the double-byte character at p belongs to the class of position `position` of the
// state table `table` of `record`. Kept out of line: it is called only at double-byte
// characters of class positions, and inlined into the steps it would make them too large to
// be inlined into the scans in turn.
[[gnu::noinline]] inline bool class_contains(compiled_expr record, state_table_view table,
                                             unsigned position, const std::uint8_t* p) {
    return record.db_items(table, position).contains(p);
}

// A double-byte literal position has the trail byte as its kind; comparing only trail-byte
// kinds keeps a lead byte followed by a control byte from matching a token kind of the same
// value.
inline bool double_byte_literal_takes(std::uint8_t kind, std::uint8_t next) {
    return is_trail_byte_kind(kind) && kind == next;
}

inline bool is_character_kind(std::uint8_t kind) {
    return kind == TOK_ANY || kind == TOK_CLASS || is_trail_byte_kind(kind);
}

// Whether the character position `position` of `table`, of kind `kind`, takes the double-byte
// character at p (a lead byte and the byte after it).
inline bool takes_double_byte(compiled_expr record, state_table_view table, unsigned position,
                              std::uint8_t kind, const std::uint8_t* p) {
    if (kind == TOK_ANY) return true;
    if (kind == TOK_CLASS) return class_contains(record, table, position, p);
    return double_byte_literal_takes(kind, p[1]);
}

// Whether a zero-width position (accept, an anchor, a word boundary, each by its own test)
// holds at a lead byte: after the first state it does, as at any byte; in the first state it
// does not, since a candidate that starts at a lead byte starts a double-byte character.
constexpr bool zero_width_holds_at_lead(bool first_state) {
    return !first_state;
}

// ---- the first state's scans ---------------------------------------------------------------

// The positions of a table first state that the byte c of the text takes: its entry, but for
// the 0 byte the record's own set, since the entry there is the scans' end sentinel.
inline unsigned first_state_takes(compiled_expr record, state_table_view table, std::uint8_t c) {
    return c != 0 ? table.bits(c) : record.first_state_nul();
}

// The first occurrence of a literal run's characters (which hold no 0 byte) in [s, end), where
// a 0 byte stands at end. The C library's substring search stops at the first 0 byte: until
// the end it goes on behind each one, which no occurrence can span.
inline const std::uint8_t* find_run(literal_run_view run, const std::uint8_t* s,
                                    const std::uint8_t* end) {
    for (;;) {
        const char* hit = std::strstr(reinterpret_cast<const char*>(s), run.c_str());
        if (hit != nullptr) return reinterpret_cast<const std::uint8_t*>(hit);
        s += std::strlen(reinterpret_cast<const char*>(s));
        if (s == end) return nullptr;
        ++s;
    }
}

// Skips the bytes that no position of a table first state takes (`bits`, its entries), up to
// the next 0 byte at the latest: the text's end, or a 0 byte of the text, which the caller
// tells apart by its place and tests by first_state_takes. The entry for byte 0 is the end
// sentinel that the first-state rewrite puts there; without it the 0 byte is tested.
inline const std::uint8_t* skip_untaken(const std::uint8_t* bits, const std::uint8_t* s) {
    if (bits[0] != 0) {
        while (bits[*s] == 0)
            ++s;
    } else {
        while (*s != 0 && bits[*s] == 0)
            ++s;
    }
    return s;
}

// Skips, under a class-scan first state whose entries are the skip lengths `skip` (0 where a
// candidate may start), from a place that starts a character to the next place where a
// candidate may start, or to a 0 byte (the skip entry there is 0). A lead byte is stepped over
// with its trail byte. The byte after a lead byte that is no trail byte (a broken pair, or a 0
// byte) is a character of its own, which may start a match as it does under every other first
// state.
inline const std::uint8_t* skip_class_scan(const std::uint8_t* skip, const std::uint8_t* s) {
    while (std::uint8_t len = skip[*s])
        s += (len == 2 && !is_trail_byte(s[1])) ? 1 : len;
    return s;
}

}  // namespace sjgrep
