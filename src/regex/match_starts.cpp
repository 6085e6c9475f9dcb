// The start strings of a record, read from its first state the way the matcher's candidate scan
// reads it (see match.cpp): a record of kind 2 starts a candidate only at a byte whose first-state
// entry holds a position, a record of kind 3 only at a byte whose skip entry is 0, and at a lead
// byte only with a trail byte that one of the positions takes. Bounds: the table of the first
// state and its double-byte item lists lie inside the record; at most max_count strings are kept.
#include "regex/match_starts.h"

#include "common/sjis.h"
#include "regex/tokens.h"

namespace sjgrep {
namespace {

bool add(match_starts& out, std::uint8_t first, std::uint8_t second) {
    for (int i = 0; i < out.count; ++i) {
        const auto* t = reinterpret_cast<const std::uint8_t*>(out.text[i]);
        if (t[0] == first && t[1] == second) return true;
    }
    if (out.count == match_starts::max_count) return false;
    out.text[out.count][0] = static_cast<char>(first);
    out.text[out.count][1] = static_cast<char>(second);
    out.text[out.count][2] = 0;
    ++out.count;
    return true;
}

// The double-byte characters of a class position, when its list is plain (not negated, no
// ranges): each one with its lead byte `lead` is added. False when the list is not plain.
bool add_class_characters(compiled_expr record, const std::uint8_t* table, unsigned position,
                          std::uint8_t lead, match_starts& out) {
    const std::uint8_t* item = record.at(load16(table + table_layout::db_items_of(position)));
    if (*item == TOK_NEGATE) return false;
    for (; *item != 0; item += 2) {
        if (item[2] == TOK_RANGE) return false;
        if (item[0] == lead && !add(out, item[0], item[1])) return false;
    }
    return true;
}

// At a lead byte the positions of a first state that take it hold only with the trail byte of
// a double-byte literal or of a class character; for any other position the lead byte alone
// is the start string.
bool add_lead_byte(compiled_expr record, const std::uint8_t* table, std::uint8_t lead,
                   match_starts& out) {
    unsigned set = table[table_layout::bits + lead];
    const int before = out.count;
    for (unsigned i = 0; i < table_layout::max_positions; ++i) {
        if ((set & (1u << i)) == 0) continue;
        const std::uint8_t kind = table[table_layout::kind_of(i)];
        bool plain = kind >= 0x40
                         ? add(out, lead, kind)
                         : kind == TOK_CLASS && add_class_characters(record, table, i, lead, out);
        if (!plain) {
            out.count = before;
            return add(out, lead, 0);
        }
    }
    return true;
}

bool table_first_starts(compiled_expr record, match_starts& out) {
    const std::uint8_t* table = record.at(record.table_ref(0));
    for (unsigned i = 0; i < table_layout::max_positions; ++i) {
        const std::uint8_t kind = table[table_layout::kind_of(i)];
        if (kind == TOK_BOL || kind == TOK_EOL || kind == TOK_WORD_END) return false;
    }
    for (unsigned b = 1; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (table[table_layout::bits + b] == 0) continue;
        bool kept =
            is_lead_byte(byte) ? add_lead_byte(record, table, byte, out) : add(out, byte, 0);
        if (!kept) return false;
    }
    return true;
}

// A class scan stops at the bytes whose entry is 0; at a lead byte it goes on unless the
// character is one of the class's (never a range: those keep the table state).
bool class_scan_starts(compiled_expr record, match_starts& out) {
    const std::uint8_t* table = record.at(record.table_ref(0));
    for (unsigned b = 1; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (table[table_layout::bits + b] != 0 || is_lead_byte(byte)) continue;
        if (!add(out, byte, 0)) return false;
    }
    const std::uint8_t* item = record.at(load16(table + table_layout::db_items_of(0)));
    for (; *item != 0; item += 2) {
        if (!add(out, item[0], item[1])) return false;
    }
    return true;
}

}  // namespace

bool find_match_starts(compiled_expr record, match_starts& out) {
    out = match_starts{};
    bool found = false;
    if (record.kind() == KIND_TABLE_STATE) found = table_first_starts(record, out);
    if (record.kind() == KIND_CLASS_SCAN) found = class_scan_starts(record, out);
    if (!found) out = match_starts{};
    return found && out.count > 0;
}

const char* whole_literal(compiled_expr record) {
    if (record.kind() != KIND_LITERAL_RUN || record.target(0) != 0) return nullptr;
    return reinterpret_cast<const char*>(record.at(record_layout::state_code + 1));
}

}  // namespace sjgrep
