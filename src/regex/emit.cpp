// Automaton emission and the first-state rewrite.
//
// The start list is emitted at code offset 0; then the target words are walked in order and
// every word that still names a state list is resolved, emitting that list's state the first
// time it is named, so states stand in breadth-first order. A chain of single-literal lists
// becomes one literal run; any other list becomes a table state with a 280-byte table. State
// code is bounded to the 250 bytes whose target words end before the literal area, and every
// table and db_items list stays below the work area; either overflow fails with -9.
#include "regex/emit.h"

#include <algorithm>
#include <cstring>

#include "common/sjis.h"
#include "regex/compile.h"
#include "regex/tokens.h"

namespace sjgrep {
namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::size_t min_table_state_size = 3;

bool is_single_literal(const std::uint8_t* list) {
    if (list[0] >= 0x20 && list[1] == 0) return true;
    return is_lead_byte(list[0]) && list[1] != 0 && list[2] == 0;
}

bool is_accept_list(const std::uint8_t* list) {
    return list[0] == TOK_ACCEPT && list[1] == 0;
}

// Bytes that one state-list entry takes: a double-byte literal and a class take two.
std::size_t entry_size(const std::uint8_t* entry) {
    return (entry[0] == TOK_CLASS || (is_lead_byte(entry[0]) && entry[1] != 0)) ? 2 : 1;
}

std::size_t count_entries(const std::uint8_t* list) {
    std::size_t n = 0;
    for (const std::uint8_t* e = list; *e != 0; e += entry_size(e))
        ++n;
    return n;
}

const std::uint8_t* follow_list(const emit_cursors& c, const std::uint8_t* entry) {
    std::size_t slot = work_layout::follow_slot_of(static_cast<std::size_t>(entry - c.work));
    return c.work + load16(c.work + slot);
}

// The target word of an entry before resolution: 0 for accept, else its follow list's offset
// in the work area.
std::uint16_t pending_target(const emit_cursors& c, const std::uint8_t* entry) {
    if (entry[0] == TOK_ACCEPT) return 0;
    const std::uint8_t* next = follow_list(c, entry);
    return is_accept_list(next) ? 0 : static_cast<std::uint16_t>(next - c.work);
}

void set_target(emit_cursors& c, std::size_t code_offset, std::uint16_t target) {
    store16(c.record + record_layout::target_of(code_offset), target);
}

bool put_table_byte(emit_cursors& c, std::uint8_t b) {
    if (c.table >= c.table_limit) return false;
    c.record[c.table++] = b;
    return true;
}

void set_bits(std::uint8_t* table, int from, int to, std::uint8_t bit) {
    for (int v = from; v <= to; ++v)
        table[v] |= bit;
}

void mark_bits(std::uint8_t* table, int from, int to, std::uint8_t bit, bool clear) {
    for (int v = from; v <= to; ++v) {
        if (clear) {
            table[v] &= static_cast<std::uint8_t>(~bit);
        } else {
            table[v] |= bit;
        }
    }
}

void mark_word_chars(std::uint8_t* table, const std::uint8_t* word_table, std::uint8_t bit,
                     bool clear) {
    for (int v = 0; v < 256; ++v) {
        if (word_table[v] != 0) mark_bits(table, v, v, bit, clear);
    }
}

// Bytes where `.` may start: any but NUL, less CR and LF while dot_excludes_crlf is set, and
// only word characters under whole-word mode.
void mark_any(std::uint8_t* table, const regex_engine& engine, bool word_mode, std::uint8_t bit) {
    for (int v = 1; v < 256; ++v) {
        if (engine.dot_excludes_crlf && (v == CR || v == LF)) continue;
        if (word_mode && engine.word_table[v] == 0) continue;
        table[v] |= bit;
    }
}

// A double-byte item of a class: a character (2 bytes) or a range (5 bytes, the 18 in the
// middle). Copies it into the db_items list and, unless the class is negated, sets the bit at
// its lead bytes. Returns the bytes taken, or a negative code.
int double_byte_item(emit_cursors& c, std::uint8_t* table, const std::uint8_t* item,
                     std::uint8_t bit, bool negated) {
    if (item[1] == 0) return RE_BAD_RANGE;
    int size = 2;
    int last_lead = item[0];
    if (item[2] == TOK_RANGE) {
        if (!is_lead_byte(item[3]) || item[4] == 0) return RE_BAD_RANGE;
        size = 5;
        last_lead = item[3];
    }
    if (!negated) {
        for (int v = item[0]; v <= last_lead; ++v) {
            if (is_lead_byte(static_cast<std::uint8_t>(v))) table[v] |= bit;
        }
    }
    for (int i = 0; i < size; ++i) {
        if (!put_table_byte(c, item[i])) return RE_NO_ROOM;
    }
    return size;
}

// A single-byte item: a character, a range c1-c2, or \w. Returns the bytes taken or -8.
int single_byte_item(const regex_engine& engine, std::uint8_t* table, const std::uint8_t* item,
                     std::uint8_t bit, bool negated) {
    if (item[0] == TOK_RANGE) return RE_BAD_RANGE;  // a range without a start
    if (item[1] == TOK_RANGE) {
        if (item[2] == 0 || is_lead_byte(item[2])) return RE_BAD_RANGE;
        mark_bits(table, item[0], item[2], bit, negated);  // empty when the start is above
        return 3;
    }
    if (item[0] == TOK_WORD_CHAR) {
        mark_word_chars(table, engine.word_table, bit, negated);
    } else {
        mark_bits(table, item[0], item[0], bit, negated);
    }
    return 1;
}

// Sets the table bits, the kind and the target word of one entry of a table state.
int emit_position(emit_cursors& c, std::uint8_t* table, const std::uint8_t* entry, std::size_t i,
                  bool first) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
    const regex_engine& engine = c.engine;
    std::uint8_t kind = entry[0];
    switch (entry[0]) {
        case TOK_ACCEPT:
            set_bits(table, 0, 255, bit);
            break;
        case TOK_CLASS: {
            const std::uint8_t* items =
                c.work + load16(c.work + work_layout::class_entry(entry[1]));
            int r = emit_class(c, table, items, bit, i);
            if (r < 0) return r;
            break;
        }
        case TOK_BOL:
            // In the first state `^` is tested against the line start, never by a byte.
            if (!first) set_bits(table, 1, 255, bit);
            break;
        case TOK_EOL:
            if (first) {
                table[0] |= bit;
                table[CR] |= bit;
            } else {
                set_bits(table, 0, 255, bit);
            }
            break;
        case TOK_ANY:
            mark_any(table, engine, c.options.word_mode, bit);
            break;
        case TOK_WORD_START:
        case TOK_WORD_CHAR:
            mark_word_chars(table, engine.word_table, bit, false);
            break;
        case TOK_WORD_END:
            set_bits(table, 0, 255, bit);
            mark_word_chars(table, engine.word_table, bit, true);
            break;
        default:
            table[entry[0]] |= bit;
            // A double-byte literal is told apart by its trail byte, a single byte by kind 0.
            kind = entry_size(entry) == 2 ? entry[1] : 0;
            break;
    }
    table[table_layout::kind_of(i)] = kind;
    set_target(c, c.code + i, pending_target(c, entry));
    return 1;
}

// Emits a literal run for a chain of single-literal lists starting at `list`.
int emit_literal_run(emit_cursors& c, const std::uint8_t* list) {
    const std::size_t start = c.code;
    std::size_t out = start + 1;
    while (is_single_literal(list)) {
        std::size_t size = entry_size(list);
        if (out + size + 1 > record_layout::state_code_limit) return RE_NO_ROOM;
        std::memcpy(c.record + out, list, size);
        out += size;
        list = follow_list(c, list);
    }
    c.record[start] = KIND_LITERAL_RUN;
    c.record[out] = 0;
    set_target(c, start, is_accept_list(list) ? 0 : static_cast<std::uint16_t>(list - c.work));
    for (std::size_t k = start + 1; k <= out; ++k)
        set_target(c, k, 0);
    c.code = out + 1;
    return 1;
}

}  // namespace

int emit_class(emit_cursors& c, std::uint8_t* table, const std::uint8_t* class_items,
               std::uint8_t bit, std::size_t position) {
    table[table_layout::kind_of(position)] = TOK_CLASS;
    store16(table + table_layout::db_items_of(position), static_cast<std::uint16_t>(c.table));
    const std::uint8_t* item = class_items;
    const bool negated = *item == TOK_NEGATE;
    if (negated) {
        // A negated class takes every byte but NUL and CR; its items take their bytes back.
        set_bits(table, 1, 255, bit);
        table[CR] &= static_cast<std::uint8_t>(~bit);
        if (!put_table_byte(c, TOK_NEGATE)) return RE_NO_ROOM;
        ++item;
    }
    while (*item != 0) {
        int taken = is_lead_byte(*item) ? double_byte_item(c, table, item, bit, negated)
                                        : single_byte_item(c.engine, table, item, bit, negated);
        if (taken < 0) return taken;
        item += taken;
    }
    if (negated) {
        // A single-byte range such as " -ｱ" spans lead bytes and took their bits back; whether a
        // double-byte character belongs to a negated class is decided by its db_items alone, so
        // every lead byte keeps the bit.
        for (unsigned b = 0; b < 256; ++b)
            if (is_lead_byte(static_cast<std::uint8_t>(b))) table[b] |= bit;
    }
    return put_table_byte(c, 0) ? 1 : RE_NO_ROOM;
}

int emit_table_state(emit_cursors& c, const std::uint8_t* list, bool first) {
    const std::size_t n = count_entries(list);
    const std::size_t size =
        std::max(std::min(n, table_layout::max_positions), min_table_state_size);
    if (c.code + size > record_layout::state_code_limit) return RE_NO_ROOM;
    if (c.table + table_layout::size > c.table_limit) return RE_NO_ROOM;

    std::uint8_t* table = c.record + c.table;
    std::memset(table, 0, table_layout::size);
    std::memset(c.record + c.code, 0, size);
    c.record[c.code] = KIND_TABLE_STATE;
    store16(c.record + c.code + 1, static_cast<std::uint16_t>(c.table));
    c.table += table_layout::size;

    std::size_t i = 0;
    for (const std::uint8_t* entry = list; *entry != 0; entry += entry_size(entry), ++i) {
        if (i == table_layout::max_positions) return RE_LIMIT;
        int r = emit_position(c, table, entry, i, first);
        if (r < 0) return r;
    }
    for (; i < size; ++i)
        set_target(c, c.code + i, 0);
    c.code += size;
    return 1;
}

int emit_state(emit_cursors& c, const std::uint8_t* list, bool first) {
    if (!is_single_literal(list)) return emit_table_state(c, list, first);
    return emit_literal_run(c, list);
}

int emit_automaton(regex_engine& engine, std::uint8_t* record, std::uint8_t* work,
                   compile_options options) {
    emit_cursors c{engine, options, record, work};
    c.table_limit = static_cast<std::size_t>(work - record);
    // The state emitted for the list that starts at each byte of the state-list area; 0 for
    // none (the first state, at offset 0, is never a target).
    std::uint16_t state_of_list[work_layout::state_lists_size] = {};

    int r = emit_state(c, work + work_layout::state_lists, true);
    for (std::size_t k = 0; r > 0 && k < c.code; ++k) {
        std::uint16_t list = load16(record + record_layout::target_of(k));
        if (list == 0) continue;
        std::uint16_t& state = state_of_list[list - work_layout::state_lists];
        if (state == 0) {
            state = static_cast<std::uint16_t>(c.code);
            set_target(c, k, state);
            r = emit_state(c, work + list, false);
        } else {
            set_target(c, k, state);
        }
    }
    if (r < 0) {
        engine.re_error = static_cast<std::int16_t>(r);
        return 0;
    }
    engine.arena.arena_free = record + c.table;
    return 1;
}

namespace {

// Whether the first state's position 0 stands alone: no other position has a table bit or a
// kind (a first-state `^` has no bits, so the kinds are looked at too).
bool only_position_zero(const std::uint8_t* table) {
    for (int v = 1; v < 256; ++v) {
        if (table[v] > 1) return false;
    }
    for (std::size_t i = 1; i < table_layout::max_positions; ++i) {
        if (table[table_layout::kind_of(i)] != 0) return false;
    }
    return true;
}

// A class whose double-byte characters the scan can compare one by one: not negated and
// without double-byte ranges.
bool is_plain_class(const compiled_expr& record, const std::uint8_t* table) {
    if (table[table_layout::kind_of(0)] != TOK_CLASS) return false;
    const std::uint8_t* item = record.at(load16(table + table_layout::db_items_of(0)));
    if (*item == TOK_NEGATE) return false;
    for (; *item != 0; item += 2) {
        if (item[2] == TOK_RANGE) return false;
    }
    return true;
}

}  // namespace

void optimise_first_state(compiled_expr record) {
    if (record.kind() != KIND_TABLE_STATE) return;
    std::uint8_t* table = record.at(record.table_ref(0));
    table[0] = 1;  // the scan's end sentinel: position 0 alone
    if (!only_position_zero(table) || !is_plain_class(record, table)) return;
    record.base()[record_layout::state_code] = KIND_CLASS_SCAN;
    for (int v = 0; v < 256; ++v) {
        if (table[v] != 0) {
            table[v] = 0;
        } else {
            table[v] = is_lead_byte(static_cast<std::uint8_t>(v)) ? 2 : 1;
        }
    }
}

}  // namespace sjgrep
