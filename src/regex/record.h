// The byte layout of a compiled_expr record and of its 280-byte state tables, and the
// read-only views through which the matcher, the automaton and the scanners read them. The
// compiler's own areas, and the writers that fill a record, are in compile_layout.h.
//
// Every reference stored in a record is a 16-bit word, low byte first, holding an offset from
// the start of the record. The offsets below are the only place the layout is spelled out;
// code goes through the views and accessors, never through raw offset arithmetic of its own.
// The sizes are fixed: they set the limits of one expression (250 bytes of state code, 8
// positions a state).
//
// The views are thin: each holds a pointer or two and its accessors compile to the loads and
// stores that hand-written offset code would make. Their checks are asserts, made in debug
// builds only, so that the matcher's inner loop pays nothing for them.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/sjis.h"
#include "regex/syntax.h"

namespace sjgrep {

inline std::uint16_t load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Bytes of one 16-bit word: an entry of every word table and list below (bypasses, follow
// lists, the group stack, class tables, follow slots, target words, db_items references).
constexpr std::size_t word_size = 2;

// ---- compiled_expr record --------------------------------------------------------------
namespace record_layout {
constexpr std::size_t state_code = 0;  // states one after another; byte 0 is the record kind
constexpr std::size_t state_code_limit = 250;  // target words must end before literal_area
constexpr std::size_t targets = 500;           // one 16-bit word per state-code byte
constexpr std::size_t literal_area = 1000;     // NUL-terminated literals one after another
constexpr std::size_t literal_area_size = 250;
constexpr std::size_t literals_found = 1250;  // 16 bits signed
// 2 bytes: the positions of a table or class-scan first state that a 0 byte of the text takes as
// a character (the first state's own entry for byte 0 is the scans' end sentinel once the
// record is readied for searching, so this is where that set is kept); then 1 when no byte at
// all takes a position of a table first state (one of `^` alone), whose scan for a candidate
// start may then go straight to the text's end.
constexpr std::size_t first_state_nul = 1252;
constexpr std::size_t first_state_idle = 1253;
constexpr std::size_t tables = 1254;  // state tables and db_items lists
// Every state takes at least three bytes of state code: a literal run its kind, a character
// and its 0; a table state its kind and its table's offset.
constexpr std::size_t min_state_size = 3;

static_assert(targets >= state_code + state_code_limit);
static_assert(literal_area == targets + word_size * state_code_limit);
static_assert(literals_found == literal_area + literal_area_size);
static_assert(first_state_nul == literals_found + word_size);
static_assert(first_state_idle == first_state_nul + 1);
static_assert(tables == first_state_nul + word_size);
}  // namespace record_layout

// State kinds (the first code byte of a state; the first state's kind is the record kind).
enum : std::uint8_t {
    KIND_TABLE_STATE = 2,
    KIND_CLASS_SCAN = 3,
    KIND_LITERAL_RUN = 6,
};

// ---- state table of a table state: 280 bytes -------------------------------------------
namespace table_layout {
constexpr std::size_t bits = 0;        // 256 bytes: position set per byte value
constexpr std::size_t kinds = 256;     // 8 bytes: position_kind of positions 0..7
constexpr std::size_t db_items = 264;  // 8 x 16 bits: record offset of a class's db_items
constexpr std::size_t size = 280;
constexpr std::size_t max_positions = 8;

static_assert(kinds == bits + 256);
static_assert(db_items == kinds + max_positions);
static_assert(size == db_items + word_size * max_positions);
// A position set is one byte.
static_assert(max_positions == 8);
}  // namespace table_layout

// The kind of a double-byte literal position is its trail byte; every other kind is a token
// code, below the lowest trail byte, so the two never meet.
constexpr std::uint8_t min_trail_kind = min_trail_byte;
static_assert(max_token_code < min_trail_kind);
inline bool is_trail_byte_kind(std::uint8_t kind) {
    return kind >= min_trail_kind;
}

// ---- offset helpers: where the entry of one code byte or position of a table lies --------
namespace record_layout {
constexpr std::size_t target_of(std::size_t code_offset) {
    return targets + word_size * code_offset;
}
}  // namespace record_layout

namespace table_layout {
constexpr std::size_t kind_of(std::size_t position) {
    return kinds + position;
}
constexpr std::size_t db_items_of(std::size_t position) {
    return db_items + word_size * position;
}
}  // namespace table_layout

// ---- class item lists ------------------------------------------------------------------
// The double-byte item list (db_items) of a class position in a record: TOK_NEGATE for a
// negated class, then double-byte characters (2 bytes) and ranges (5 bytes: the first
// character, TOK_RANGE, the last), then a 0 byte.
class db_item {
  public:
    static constexpr std::size_t character_size = 2;
    static constexpr std::size_t range_size = 5;

    explicit db_item(const std::uint8_t* bytes) : bytes_(bytes) {}

    bool is_range() const { return bytes_[2] == TOK_RANGE; }
    std::size_t size() const { return is_range() ? range_size : character_size; }
    const std::uint8_t* bytes() const { return bytes_; }
    std::uint8_t lead() const { return bytes_[0]; }
    // The character, or the first of the range, as lead * 256 + trail.
    std::uint16_t first() const { return pair_value(bytes_); }
    // The last character of a range.
    std::uint16_t last() const {
        assert(is_range());
        return pair_value(bytes_ + 3);
    }
    bool holds(const std::uint8_t* character) const {
        if (is_range()) {
            const std::uint16_t c = pair_value(character);
            return first() <= c && c <= last();
        }
        return bytes_[0] == character[0] && bytes_[1] == character[1];
    }

    static std::uint16_t pair_value(const std::uint8_t* p) {
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }

  private:
    const std::uint8_t* bytes_;
};

class db_item_list {
  public:
    class iterator {
      public:
        explicit iterator(const std::uint8_t* item) : item_(item) {}
        db_item operator*() const { return db_item(item_); }
        iterator& operator++() {
            item_ += db_item(item_).size();
            return *this;
        }
        bool operator!=(const iterator&) const { return *item_ != 0; }

      private:
        const std::uint8_t* item_;
    };

    explicit db_item_list(const std::uint8_t* list) : list_(list) {}

    bool negated() const { return list_[0] == TOK_NEGATE; }
    iterator begin() const { return iterator(list_ + (negated() ? 1 : 0)); }
    iterator end() const { return iterator(nullptr); }  // the 0 byte ends the walk
    // Not negated and without ranges: its characters can be listed one by one.
    bool plain() const {
        if (negated()) return false;
        for (db_item item : *this) {
            if (item.is_range()) return false;
        }
        return true;
    }
    // Whether the double-byte character at p is in the class.
    bool contains(const std::uint8_t* p) const {
        bool contained = false;
        for (db_item item : *this) {
            if (item.holds(p)) {
                contained = true;
                break;
            }
        }
        return contained != negated();
    }

  private:
    const std::uint8_t* list_;
};
// ---- state tables ----------------------------------------------------------------------
// A read-only view of one 280-byte state table in a record. In a class-scan first state the
// 256 entries are skip lengths instead of position sets. A class position's item list is
// found through the record (compiled_expr::db_items): the view holds the table alone, one
// pointer, which keeps the matcher's inner loop to the registers it had without views.
class state_table_view {
  public:
    explicit state_table_view(const std::uint8_t* table) : table_(table) {}

    // The positions that the byte value takes, one bit each.
    std::uint8_t bits(std::uint8_t byte) const { return table_[table_layout::bits + byte]; }
    // All 256 entries, indexed by byte value, for the scans.
    const std::uint8_t* entries() const { return table_ + table_layout::bits; }
    std::uint8_t kind(unsigned position) const {
        assert(position < table_layout::max_positions);
        return table_[table_layout::kind_of(position)];
    }
    // The record offset of the double-byte items of the class at `position`.
    std::uint16_t db_items_ref(unsigned position) const {
        assert(kind(position) == TOK_CLASS);
        return load16(table_ + table_layout::db_items_of(position));
    }
    // Every position that some byte takes.
    unsigned positions_with_bits() const {
        unsigned used = 0;
        for (unsigned b = 0; b < 256; ++b)
            used |= table_[table_layout::bits + b];
        return used;
    }
    bool has_kind(std::uint8_t wanted) const {
        for (unsigned i = 0; i < table_layout::max_positions; ++i) {
            if (kind(i) == wanted) return true;
        }
        return false;
    }

  private:
    const std::uint8_t* table_;
};

// ---- literal runs ----------------------------------------------------------------------
// The characters of a literal run: they follow its kind byte in the state code, ended by a 0
// byte, and the run's one target word is that of its kind byte.
class literal_run_view {
  public:
    explicit literal_run_view(const std::uint8_t* text) : text_(text) {}

    const std::uint8_t* text() const { return text_; }
    const char* c_str() const { return reinterpret_cast<const char*>(text_); }
    std::size_t length() const { return std::strlen(c_str()); }

  private:
    const std::uint8_t* text_;
};

// ---- the record ------------------------------------------------------------------------
// A read-only view of a compiled record.
class compiled_expr {
  public:
    compiled_expr() = default;
    explicit compiled_expr(const std::uint8_t* base) : base_(base) {}

    explicit operator bool() const { return base_ != nullptr; }
    const std::uint8_t* base() const { return base_; }

    std::uint8_t kind() const { return base_[record_layout::state_code]; }
    // Code byte at a state-code offset.
    std::uint8_t code(std::size_t offset) const {
        assert(offset < record_layout::state_code_limit);
        return base_[record_layout::state_code + offset];
    }
    // Target word that belongs to the code byte at `offset` (0 = accept).
    std::uint16_t target(std::size_t offset) const {
        assert(offset < record_layout::state_code_limit);
        return load16(base_ + record_layout::target_of(offset));
    }
    // The state table of the table state (or class scan) at code offset `state`.
    state_table_view state_table(std::size_t state) const {
        assert(code(state) == KIND_TABLE_STATE || code(state) == KIND_CLASS_SCAN);
        return state_table_view(at(table_ref(state)));
    }
    // The double-byte items of the class at `position` of a state table of this record.
    db_item_list db_items(state_table_view table, unsigned position) const {
        return db_item_list(base_ + table.db_items_ref(position));
    }
    // The characters of the literal run at code offset `state`.
    literal_run_view literal_run(std::size_t state) const {
        assert(code(state) == KIND_LITERAL_RUN);
        return literal_run_view(
            at(static_cast<std::uint16_t>(record_layout::state_code + state + 1)));
    }

    const char* literal_area() const {
        return reinterpret_cast<const char*>(base_ + record_layout::literal_area);
    }
    std::int16_t literals_found() const {
        return static_cast<std::int16_t>(load16(base_ + record_layout::literals_found));
    }
    // The positions of the first state that a 0 byte of the text takes (0 for a literal-run
    // first state).
    std::uint8_t first_state_nul() const { return base_[record_layout::first_state_nul]; }
    // No byte takes a position of the table first state: a candidate starts at the line start
    // or nowhere.
    bool first_state_takes_no_byte() const { return base_[record_layout::first_state_idle] != 0; }

  private:
    const std::uint8_t* at(std::uint16_t record_offset) const { return base_ + record_offset; }
    // Record offset of the state table of the table state at code offset `state`: the two
    // code bytes after its kind.
    std::uint16_t table_ref(std::size_t state) const {
        return load16(base_ + record_layout::state_code + state + 1);
    }

    const std::uint8_t* base_ = nullptr;
};

// Every state takes at least min_state_size bytes of state code, so a record holds at most
// this many table states.
constexpr std::size_t max_table_states =
    record_layout::state_code_limit / record_layout::min_state_size;

}  // namespace sjgrep
