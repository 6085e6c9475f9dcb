// Readable dumps of state lists and compiled records (see record_dump.h for the notation).
#include "support/record_dump.h"

#include <algorithm>
#include <cstdio>

#include "common/sjis.h"
#include "regex/tokens.h"

namespace sjgrep::test {
namespace {

// Appends the parts in order, each one straight into `out`.
template <typename... Parts>
void append(std::string& out, const Parts&... parts) {
    (out.append(parts), ...);
}

template <typename... Parts>
std::string join(const Parts&... parts) {
    std::string out;
    append(out, parts...);
    return out;
}

std::string hex(std::uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", b);
    return buf;
}

std::string byte_text(std::uint8_t b) {
    if (b > 0x20 && b < 0x7F) return join("'", std::string(1, static_cast<char>(b)), "'");
    return hex(b);
}

std::string escaped(std::uint8_t b) {
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '\'' && b != '"') {
        return std::string(1, static_cast<char>(b));
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", b);
    return buf;
}

// The name of a token that stands for a position kind, or null for a literal byte.
const char* token_name(std::uint8_t code) {
    switch (code) {
        case TOK_ACCEPT:
            return "accept";
        case TOK_CLASS:
            return "class";
        case TOK_BOL:
            return "^";
        case TOK_EOL:
            return "$";
        case TOK_ANY:
            return ".";
        case TOK_WORD_START:
            return "\\<";
        case TOK_WORD_END:
            return "\\>";
        case TOK_WORD_CHAR:
            return "\\w";
        default:
            return nullptr;
    }
}

std::string entry_name(const std::uint8_t* e) {
    if (e[0] == TOK_CLASS) return join("[", std::to_string(e[1]), "]");
    if (const char* name = token_name(e[0])) return name;
    if (list_entry_size(e) == 2) return join("'", escaped(e[0]), escaped(e[1]), "'");
    return join("'", escaped(e[0]), "'");
}

std::string kind_name(std::uint8_t kind) {
    if (kind == 0) return "lit";
    if (const char* name = token_name(kind)) return name;
    return join("dbl/", hex(kind));
}

std::string target_text(std::uint16_t target) {
    return target == 0 ? std::string("accept") : join("@", std::to_string(target));
}

std::string db_items_text(db_item_list items) {
    std::string out = "db[";
    if (items.negated()) out += "~";
    bool first = true;
    for (db_item item : items) {
        if (!first) out += " ";
        first = false;
        const std::uint8_t* b = item.bytes();
        out += escaped(b[0]) + escaped(b[1]);
        if (item.is_range()) append(out, "-", escaped(b[3]), escaped(b[4]));
    }
    append(out, "]");
    return out;
}

// Positions of a table state: one past the highest position with a table bit or a kind.
std::size_t table_positions(state_table_view table) {
    const unsigned with_bits = table.positions_with_bits();
    std::size_t n = 0;
    for (unsigned i = 0; i < table_layout::max_positions; ++i) {
        if (table.kind(i) != 0 || ((with_bits >> i) & 1) != 0) n = i + 1;
    }
    return n;
}

// Flags a target word that must be 0 but is not.
std::string zero_targets(const compiled_expr& record, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
        if (record.target(k) != 0) return " !target";
    }
    return "";
}

std::string position_line(const compiled_expr& record, std::size_t state, state_table_view table,
                          unsigned i, bool skip_table) {
    std::uint8_t kind = table.kind(i);
    std::string out = join("  p", std::to_string(i), " ", kind_name(kind));
    if (!skip_table) {
        bool member[256];
        for (int v = 0; v < 256; ++v)
            member[v] = (table.bits(static_cast<std::uint8_t>(v)) >> i) & 1;
        append(out, " ", byte_set_text(member));
    }
    if (kind == TOK_CLASS) append(out, " ", db_items_text(record.db_items(table, i)));
    append(out, " -> ", target_text(record.target(state + i)), "\n");
    return out;
}

// Dumps the state at `offset` and returns the offset of the next one.
std::size_t dump_state(const compiled_expr& record, std::size_t offset, std::string& out) {
    std::uint8_t kind = record.code(offset);
    append(out, "@", std::to_string(offset));
    if (kind == KIND_LITERAL_RUN) {
        // The run is read byte by byte up to the end of the state code, so that a run without
        // its 0 byte shows as far as it goes.
        std::size_t end = offset + 1;
        std::string text;
        while (end < record_layout::state_code_limit && record.code(end) != 0) {
            text += escaped(record.code(end++));
        }
        append(out, " run \"", text, "\" -> ", target_text(record.target(offset)));
        append(out, zero_targets(record, offset + 1, end + 1), "\n");
        return end + 1;
    }
    if (kind != KIND_TABLE_STATE && kind != KIND_CLASS_SCAN) {
        append(out, " kind ", hex(kind), "\n");
        return record_layout::state_code_limit;
    }
    const state_table_view table = record.state_table(offset);
    bool skip_table = kind == KIND_CLASS_SCAN;
    std::size_t n = skip_table ? 1 : table_positions(table);
    std::size_t size = std::max(n, record_layout::min_state_size);
    if (skip_table) {
        bool stop[256];
        for (int v = 0; v < 256; ++v)
            stop[v] = table.bits(static_cast<std::uint8_t>(v)) == 0;
        append(out, " class-scan stop", byte_set_text(stop));
    } else {
        out += " table";
    }
    append(out, zero_targets(record, offset + n, offset + size), "\n");
    for (unsigned i = 0; i < n; ++i)
        out += position_line(record, offset, table, i, skip_table);
    return offset + size;
}

}  // namespace

std::string byte_set_text(const bool (&member)[256]) {
    std::string out = "{";
    for (int v = 0; v < 256;) {
        if (!member[v]) {
            ++v;
            continue;
        }
        int last = v;
        while (last + 1 < 256 && member[last + 1])
            ++last;
        if (out.size() > 1) out += " ";
        out += byte_text(static_cast<std::uint8_t>(v));
        if (last - v >= 2) {
            append(out, "-", byte_text(static_cast<std::uint8_t>(last)));
            v = last + 1;
        } else {
            ++v;
        }
    }
    append(out, "}");
    return out;
}

std::string dump_state_lists(const std::uint8_t* work) {
    const work_view lists(work);
    const std::uint8_t* area = lists.state_lists();
    std::string out;
    // Every list but the start list is named by an entry written before it, so the lists end
    // after the last one that some entry names.
    std::size_t last_named = 0;
    for (std::size_t o = 0; o <= last_named && o < work_layout::state_lists_size;) {
        append(out, "L", std::to_string(o), ":");
        while (o < work_layout::state_lists_size && area[o] != 0) {
            append(out, " ", entry_name(area + o));
            if (area[o] != TOK_ACCEPT) {
                std::size_t next = lists.follow_slot(area + o) - work_layout::state_lists;
                append(out, ">L", std::to_string(next));
                last_named = std::max(last_named, next);
            }
            o += list_entry_size(area + o);
        }
        out += "\n";
        ++o;
    }
    return out;
}

std::string dump_record(compiled_expr record) {
    std::string out;
    std::size_t offset = 0;
    // States end where the target words stop naming states beyond the code seen so far.
    std::size_t last_state = 0;
    while (offset <= last_state && offset < record_layout::state_code_limit) {
        std::size_t next = dump_state(record, offset, out);
        for (std::size_t k = offset; k < next; ++k)
            last_state = std::max<std::size_t>(last_state, record.target(k));
        offset = next;
    }
    std::int16_t count = record.literals_found();
    append(out, "literals ", std::to_string(count), ":");
    const char* literal = record.literal_area();
    for (int i = 0; i < count && i < 7; ++i) {
        std::string text;
        for (; *literal != 0; ++literal)
            text += escaped(static_cast<std::uint8_t>(*literal));
        ++literal;
        append(out, " \"", text, "\"");
    }
    append(out, "\n");
    return out;
}

}  // namespace sjgrep::test
