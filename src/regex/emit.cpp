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
#include "regex/tokens.h"

namespace sjgrep {
namespace {

bool is_single_literal(const std::uint8_t* list) {
    if (list[0] >= 0x20 && list[1] == 0) return true;
    return is_lead_byte(list[0]) && list[1] != 0 && list[2] == 0;
}

bool is_accept_list(const std::uint8_t* list) {
    return list[0] == TOK_ACCEPT && list[1] == 0;
}

std::size_t count_entries(const std::uint8_t* list) {
    std::size_t n = 0;
    for (const std::uint8_t* e = list; *e != 0; e += list_entry_size(e))
        ++n;
    return n;
}

const std::uint8_t* follow_list(const emit_cursors& c, const std::uint8_t* entry) {
    return c.work.follow_list(entry);
}

// The target word of an entry before resolution: 0 for accept, else its follow list's offset
// in the work area.
std::uint16_t pending_target(const emit_cursors& c, const std::uint8_t* entry) {
    if (entry[0] == TOK_ACCEPT) return 0;
    const std::uint8_t* next = follow_list(c, entry);
    return is_accept_list(next) ? 0 : c.work.offset_of(next);
}

bool put_table_byte(emit_cursors& c, std::uint8_t b) {
    if (c.table >= c.table_limit) return false;
    c.record.set_table_byte(c.table++, b);
    return true;
}

void mark_bits(state_table_writer table, unsigned from, unsigned to, std::uint8_t bit, bool clear) {
    for (unsigned v = from; v <= to; ++v) {
        if (clear) {
            table.remove_bit(v, bit);
        } else {
            table.add_bit(v, bit);
        }
    }
}

void mark_word_chars(state_table_writer table, const std::uint8_t* word_table, std::uint8_t bit,
                     bool clear) {
    for (unsigned v = 0; v < 256; ++v) {
        if (word_table[v] != 0) mark_bits(table, v, v, bit, clear);
    }
}

// Bytes where `.` may start: any, less CR and LF while dot_excludes_crlf is set, and only word
// characters under whole-word mode.
void mark_any(state_table_writer table, const regex_engine& engine, bool word_mode,
              std::uint8_t bit) {
    for (unsigned v = 0; v < 256; ++v) {
        if (engine.dot_excludes_crlf && (v == CR || v == LF)) continue;
        if (word_mode && engine.word_table[v] == 0) continue;
        table.add_bit(v, bit);
    }
}

// A double-byte item of a class: copies it into the db_items list and, unless the class is
// negated, sets the bit at its lead bytes. Returns 1 or RE_NO_ROOM.
int double_byte_item(emit_cursors& c, state_table_writer table, const class_item& item,
                     std::uint8_t bit, bool negated) {
    if (!negated) {
        const unsigned last_lead =
            item.kind == class_item::double_range ? item.last() : item.first();
        for (unsigned v = item.first(); v <= last_lead; ++v) {
            if (is_lead_byte(static_cast<std::uint8_t>(v))) table.add_bit(v, bit);
        }
    }
    for (std::size_t i = 0; i < item.size; ++i) {
        if (!put_table_byte(c, item.bytes[i])) return RE_NO_ROOM;
    }
    return 1;
}

// A single-byte item: a character, a range c1-c2 (empty when the start is above), or \w.
void single_byte_item(const regex_engine& engine, state_table_writer table, const class_item& item,
                      std::uint8_t bit, bool negated) {
    switch (item.kind) {
        case class_item::single_range:
            mark_bits(table, item.first(), item.last(), bit, negated);
            break;
        case class_item::word_char:
            mark_word_chars(table, engine.word_table, bit, negated);
            break;
        default:
            mark_bits(table, item.first(), item.first(), bit, negated);
            break;
    }
}

// Sets the table bits, the kind and the target word of one entry of a table state.
int emit_position(emit_cursors& c, state_table_writer table, const std::uint8_t* entry,
                  std::size_t i, bool first) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
    const regex_engine& engine = c.engine;
    std::uint8_t kind = entry[0];
    switch (entry[0]) {
        case TOK_ACCEPT:
            table.add_bits(0, 255, bit);
            break;
        case TOK_CLASS: {
            int r = emit_class(c, table, c.work.class_items(entry[1]), bit, i);
            if (r < 0) return r;
            break;
        }
        case TOK_BOL:
            // In the first state `^` is tested against the line start, never by a byte.
            if (!first) table.add_bits(0, 255, bit);
            break;
        case TOK_EOL:
            if (first) {
                table.add_bit(0, bit);
                table.add_bit(CR, bit);
            } else {
                table.add_bits(0, 255, bit);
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
            table.add_bits(0, 255, bit);
            mark_word_chars(table, engine.word_table, bit, true);
            break;
        default:
            table.add_bit(entry[0], bit);
            // A double-byte literal is told apart by its trail byte, a single byte by kind 0.
            kind = list_entry_size(entry) == 2 ? entry[1] : 0;
            break;
    }
    table.set_kind(static_cast<unsigned>(i), kind);
    c.record.set_target(c.code + i, pending_target(c, entry));
    return 1;
}

// Emits a literal run for a chain of single-literal lists starting at `list`.
int emit_literal_run(emit_cursors& c, const std::uint8_t* list) {
    const std::size_t start = c.code;
    std::size_t out = start + 1;
    while (is_single_literal(list)) {
        std::size_t size = list_entry_size(list);
        if (out + size + 1 > record_layout::state_code_limit) return RE_NO_ROOM;
        c.record.set_run_text(out, list, size);
        out += size;
        list = follow_list(c, list);
    }
    c.record.set_code(start, KIND_LITERAL_RUN);
    c.record.set_code(out, 0);
    c.record.set_target(start, is_accept_list(list) ? 0 : c.work.offset_of(list));
    for (std::size_t k = start + 1; k <= out; ++k)
        c.record.set_target(k, 0);
    c.code = out + 1;
    return 1;
}

}  // namespace

int emit_class(emit_cursors& c, state_table_writer table, const std::uint8_t* class_items,
               std::uint8_t bit, std::size_t position) {
    const auto i = static_cast<unsigned>(position);
    table.set_kind(i, TOK_CLASS);
    table.set_db_items(i, static_cast<std::uint16_t>(c.table));
    const std::uint8_t* p = class_items;
    const bool negated = *p == TOK_NEGATE;
    if (negated) {
        // A negated class takes every byte but CR; its items take their bytes back.
        table.add_bits(0, 255, bit);
        table.remove_bit(CR, bit);
        if (!put_table_byte(c, TOK_NEGATE)) return RE_NO_ROOM;
        ++p;
    }
    while (*p != 0) {
        const class_item item = read_class_item(p);
        if (item.kind == class_item::malformed) return RE_BAD_RANGE;
        if (item.kind == class_item::double_char || item.kind == class_item::double_range) {
            int r = double_byte_item(c, table, item, bit, negated);
            if (r < 0) return r;
        } else {
            single_byte_item(c.engine, table, item, bit, negated);
        }
        p += item.size;
    }
    if (negated) {
        // A single-byte range such as " -ｱ" spans lead bytes and took their bits back; whether a
        // double-byte character belongs to a negated class is decided by its db_items alone, so
        // every lead byte keeps the bit.
        for (unsigned b = 0; b < 256; ++b)
            if (is_lead_byte(static_cast<std::uint8_t>(b))) table.add_bit(b, bit);
    }
    return put_table_byte(c, 0) ? 1 : RE_NO_ROOM;
}

int emit_table_state(emit_cursors& c, const std::uint8_t* list, bool first) {
    const std::size_t n = count_entries(list);
    const std::size_t size =
        std::max(std::min(n, table_layout::max_positions), record_layout::min_state_size);
    if (c.code + size > record_layout::state_code_limit) return RE_NO_ROOM;
    if (c.table + table_layout::size > c.table_limit) return RE_NO_ROOM;

    c.record.begin_table_state(c.code, size, static_cast<std::uint16_t>(c.table));
    state_table_writer table = c.record.state_table(c.code);
    table.clear();
    c.table += table_layout::size;

    std::size_t i = 0;
    for (const std::uint8_t* entry = list; *entry != 0; entry += list_entry_size(entry), ++i) {
        if (i == table_layout::max_positions) return RE_LIMIT;
        int r = emit_position(c, table, entry, i, first);
        if (r < 0) return r;
    }
    for (; i < size; ++i)
        c.record.set_target(c.code + i, 0);
    c.code += size;
    return 1;
}

int emit_state(emit_cursors& c, const std::uint8_t* list, bool first) {
    if (!is_single_literal(list)) return emit_table_state(c, list, first);
    return emit_literal_run(c, list);
}

bool emit_automaton(regex_engine& engine, std::uint8_t* record, std::uint8_t* work,
                    compile_options options) {
    emit_cursors c{engine, options, record_writer(record), work_area(work)};
    c.table_limit = static_cast<std::size_t>(work - record);
    // The state emitted for the list that starts at each byte of the state-list area; 0 for
    // none (the first state, at offset 0, is never a target).
    std::uint16_t state_of_list[work_layout::state_lists_size] = {};

    int r = emit_state(c, c.work.state_lists(), true);
    // The first state's entry for byte 0, before any rewrite makes it the scans' sentinel, and
    // whether any byte takes one of its positions.
    if (r > 0 && c.record.view().kind() == KIND_TABLE_STATE) {
        const state_table_view first = c.record.view().state_table(0);
        c.record.set_first_state_bytes(first.bits(0), first.positions_with_bits() == 0);
    } else {
        c.record.set_first_state_bytes(0, false);
    }
    for (std::size_t k = 0; r > 0 && k < c.code; ++k) {
        std::uint16_t list = c.record.target(k);
        if (list == 0) continue;
        std::uint16_t& state = state_of_list[list - work_layout::state_lists];
        if (state == 0) {
            state = static_cast<std::uint16_t>(c.code);
            c.record.set_target(k, state);
            r = emit_state(c, c.work.at(list), false);
        } else {
            c.record.set_target(k, state);
        }
    }
    if (r < 0) {
        engine.re_error = static_cast<std::int16_t>(r);
        return false;
    }
    engine.arena.arena_free = record + c.table;
    return true;
}

namespace {

// Whether the first state's position 0 stands alone: no other position has a table bit or a
// kind (a first-state `^` has no bits, so the kinds are looked at too). Its entry for byte 0
// may already be the sentinel: the record keeps that byte's set.
bool only_position_zero(compiled_expr record, state_table_view table) {
    if (record.first_state_nul() > 1) return false;
    for (unsigned v = 1; v < 256; ++v) {
        if (table.bits(static_cast<std::uint8_t>(v)) > 1) return false;
    }
    for (unsigned i = 1; i < table_layout::max_positions; ++i) {
        if (table.kind(i) != 0) return false;
    }
    return true;
}

// A class whose double-byte characters the scan can compare one by one: not negated and
// without double-byte ranges.
bool is_plain_class(compiled_expr record, state_table_view table) {
    return table.kind(0) == TOK_CLASS && record.db_items(table, 0).plain();
}

}  // namespace

void optimise_first_state(record_writer record) {
    const compiled_expr view = record.view();
    if (view.kind() != KIND_TABLE_STATE) return;
    state_table_writer table = record.state_table(0);
    table.set_entry(0, 1);  // the scan's end sentinel: position 0 alone
    if (!only_position_zero(view, view.state_table(0)) ||
        !is_plain_class(view, view.state_table(0)))
        return;
    record.set_code(0, KIND_CLASS_SCAN);
    for (unsigned v = 0; v < 256; ++v) {
        const auto byte = static_cast<std::uint8_t>(v);
        if (table.bits(byte) != 0) {
            table.set_entry(byte, 0);
        } else {
            table.set_entry(byte, is_lead_byte(byte) ? 2 : 1);
        }
    }
}

}  // namespace sjgrep
