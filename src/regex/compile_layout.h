// The compiler's own byte layouts in the compile arena: the graph area and the work area that
// one compile uses, with their views; the writers that fill a compiled_expr record (whose
// layout and read-only views are in record.h); and the bounds of the arena that follow from
// them. Only the compiler and its tests read this.
//
// As in the record, every reference stored in these areas is a 16-bit word, low byte first,
// holding an offset from the start of its area, and the offsets below are the only place the
// layouts are spelled out. The sizes set the limits of one expression (250 positions, 250
// bytes of class text).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/sjis.h"
#include "regex/record.h"
#include "regex/syntax.h"

namespace sjgrep {

// ---- graph area: starts at arena_free, becomes the record -------------------------------
namespace graph_layout {
constexpr std::size_t max_positions = 250;
constexpr std::size_t max_classes = 250;
constexpr std::size_t length = 0;  // 16 bits: length of the wrapped token string
constexpr std::size_t tokens = 2;  // wrapped token string with its NUL
constexpr std::size_t tokens_size = 250;
constexpr std::size_t bypass = 252;        // 250 x 16 bits
constexpr std::size_t follow = 752;        // 250 x 8 x 16 bits
constexpr std::size_t follow_entries = 8;  // 7 addresses and a 0
constexpr std::size_t group_stack = 4752;  // 8 x 16 bits
constexpr std::size_t group_stack_entries = 8;
constexpr std::size_t class_table = 4768;  // 250 x 16 bits
constexpr std::size_t class_next = 5268;   // 16 bits: next free byte of class_text
constexpr std::size_t group_depth = 5270;  // 16 bits
constexpr std::size_t class_count = 5272;  // 16 bits
constexpr std::size_t class_text = 5274;   // 250 bytes
constexpr std::size_t class_text_size = 250;
constexpr std::size_t size = 5524;

static_assert(tokens == length + word_size);
static_assert(bypass == tokens + tokens_size);
static_assert(follow == bypass + word_size * max_positions);
static_assert(group_stack == follow + word_size * follow_entries * max_positions);
static_assert(class_table == group_stack + word_size * group_stack_entries);
static_assert(class_next == class_table + word_size * max_classes);
static_assert(group_depth == class_next + word_size);
static_assert(class_count == group_depth + word_size);
static_assert(class_text == class_count + word_size);
static_assert(size == class_text + class_text_size);
// A position's index fits the byte of a state-list entry, with 0xFF left as the end mark.
static_assert(max_positions < 0xFF);
}  // namespace graph_layout

// ---- work area: the last 3750 bytes below arena_end ------------------------------------
namespace work_layout {
constexpr std::size_t scratch = 0;  // up to 1000 bytes: list being closed
constexpr std::size_t scratch_size = 1000;
constexpr std::size_t list_of_position = 1000;  // 250 x 16 bits
constexpr std::size_t class_table = 1500;       // 250 x 16 bits, pointing into the copy below
constexpr std::size_t class_text = 2000;        // 250 bytes
constexpr std::size_t state_lists = 2250;       // 500 bytes; the first list is the start state
constexpr std::size_t state_lists_size = 500;
constexpr std::size_t follow_slots = 2750;  // 500 x 16 bits, one per state-list byte
constexpr std::size_t size = 3750;

static_assert(list_of_position == scratch + scratch_size);
static_assert(class_table == list_of_position + word_size * graph_layout::max_positions);
static_assert(class_text == class_table + word_size * graph_layout::max_classes);
static_assert(state_lists == class_text + graph_layout::class_text_size);
static_assert(follow_slots == state_lists + state_lists_size);
static_assert(size == follow_slots + word_size * state_lists_size);
// The scratch list holds a closure of every position and its 0.
static_assert(scratch_size >= word_size * (graph_layout::max_positions + 1));
}  // namespace work_layout

// A compile needs the graph area below the work area.
constexpr std::size_t compile_room = graph_layout::size + work_layout::size;  // 9274

// The record's literal area and its count overlay the graph area's follow lists, which the
// state lists have been built from before they are filled.
static_assert(record_layout::literal_area >= graph_layout::follow &&
              record_layout::tables <= graph_layout::group_stack);

// Bytes that one entry of a state list takes (and, in the token string, one position that a
// state list names): a double-byte literal and a class (its code and its number) take two.
inline std::size_t list_entry_size(const std::uint8_t* entry) {
    return (entry[0] == TOK_CLASS || (is_lead_byte(entry[0]) && entry[1] != 0)) ? 2 : 1;
}

// ---- offset helpers: where the entry of one position or slot lies ------------------------
namespace graph_layout {
// A position is referred to by its address: the graph-area offset of its token byte.
constexpr std::size_t position_address(std::size_t index) {
    return tokens + index;
}
constexpr std::size_t position_index(std::size_t address) {
    return address - tokens;
}
constexpr std::size_t bypass_of(std::size_t index) {
    return bypass + word_size * index;
}
constexpr std::size_t follow_of(std::size_t index) {
    return follow + word_size * follow_entries * index;
}
constexpr std::size_t group_entry(std::size_t depth) {
    return group_stack + word_size * depth;
}
constexpr std::size_t class_entry(std::size_t k) {
    return class_table + word_size * k;
}
}  // namespace graph_layout

namespace work_layout {
constexpr std::size_t list_of(std::size_t index) {
    return list_of_position + word_size * index;
}
constexpr std::size_t class_entry(std::size_t k) {
    return class_table + word_size * k;
}
// The follow slot of the state-list byte at work-area offset `list_byte`.
constexpr std::size_t follow_slot_of(std::size_t list_byte) {
    return follow_slots + word_size * (list_byte - state_lists);
}
}  // namespace work_layout

// ---- 0-terminated lists of 16-bit words ---------------------------------------------------
// A follow list, the list being closed in the scratch area: words one after another up to a 0.
class word_list_view {
  public:
    explicit word_list_view(const std::uint8_t* words) : words_(words) {}

    std::uint16_t operator[](std::size_t i) const { return load16(words_ + word_size * i); }
    std::size_t count() const {
        std::size_t n = 0;
        while ((*this)[n] != 0)
            ++n;
        return n;
    }
    const std::uint8_t* bytes() const { return words_; }

  private:
    const std::uint8_t* words_;
};

class word_list {
  public:
    explicit word_list(std::uint8_t* words) : words_(words) {}

    word_list_view view() const { return word_list_view(words_); }
    std::uint16_t operator[](std::size_t i) const { return view()[i]; }
    void set(std::size_t i, std::uint16_t word) { store16(words_ + word_size * i, word); }
    // Removes entry i; the rest, with the 0, moves up.
    void erase(std::size_t i) {
        const std::size_t n = view().count();
        if (i >= n) return;
        std::memmove(words_ + word_size * i, words_ + word_size * (i + 1), word_size * (n - i));
    }
    std::uint8_t* bytes() const { return words_; }

  private:
    std::uint8_t* words_;
};

// ---- the graph area ----------------------------------------------------------------------
// A read-only view of the graph area of one compile, at the start of the record it becomes.
class graph_view {
  public:
    explicit graph_view(const std::uint8_t* base) : base_(base) {}

    const std::uint8_t* base() const { return base_; }
    // The wrapped token string; position `index` is its byte `index`.
    const std::uint8_t* tokens() const { return base_ + graph_layout::tokens; }
    std::size_t length() const { return load16(base_ + graph_layout::length); }
    // The address of the position whose token byte is at p.
    std::uint16_t address_of(const std::uint8_t* p) const {
        return static_cast<std::uint16_t>(p - base_);
    }
    std::uint16_t bypass(std::size_t index) const {
        assert(index < graph_layout::max_positions);
        return load16(base_ + graph_layout::bypass_of(index));
    }
    // The follow list of position `index`: follow_entries words, the last always 0.
    word_list_view follow(std::size_t index) const {
        assert(index < graph_layout::max_positions);
        return word_list_view(base_ + graph_layout::follow_of(index));
    }
    std::size_t group_depth() const { return load16(base_ + graph_layout::group_depth); }
    // The innermost open group's address, or 0 when none is open.
    std::uint16_t group_top() const {
        const std::size_t depth = group_depth();
        return depth == 0 ? 0 : load16(base_ + graph_layout::group_entry(depth - 1));
    }
    // The class store: class k's body, 0-terminated, in class_text from its table entry on.
    std::size_t class_count() const { return load16(base_ + graph_layout::class_count); }
    std::uint16_t class_entry(std::size_t k) const {
        assert(k < graph_layout::max_classes);
        return load16(base_ + graph_layout::class_entry(k));
    }
    const std::uint8_t* class_text() const { return base_ + graph_layout::class_text; }

  private:
    const std::uint8_t* base_;
};

// The graph area being built: its token string, bypasses, follow lists, group stack and class
// store.
class graph_area : public graph_view {
  public:
    explicit graph_area(std::uint8_t* base) : graph_view(base), base_(base) {}

    std::uint8_t* tokens() const { return base_ + graph_layout::tokens; }
    void set_length(std::size_t n) {
        store16(base_ + graph_layout::length, static_cast<std::uint16_t>(n));
    }
    void set_bypass(std::size_t index, std::uint16_t address) {
        assert(index < graph_layout::max_positions);
        store16(base_ + graph_layout::bypass_of(index), address);
    }
    word_list follow(std::size_t index) const {
        assert(index < graph_layout::max_positions);
        return word_list(base_ + graph_layout::follow_of(index));
    }
    bool push_group(std::uint16_t address) {
        const std::size_t depth = group_depth();
        if (depth == graph_layout::group_stack_entries) return false;
        store16(base_ + graph_layout::group_entry(depth), address);
        set_group_depth(depth + 1);
        return true;
    }
    bool pop_group() {
        const std::size_t depth = group_depth();
        if (depth == 0) return false;
        set_group_depth(depth - 1);
        return true;
    }
    // Stores a class body of `length` bytes as the next class; its number, or -1 when the
    // store is full.
    int store_class(const std::uint8_t* body, std::size_t length) {
        const std::size_t k = class_count();
        const std::size_t next = load16(base_ + graph_layout::class_next);
        const std::size_t text_end = graph_layout::class_text + graph_layout::class_text_size;
        if (k >= graph_layout::max_classes || next + length + 1 > text_end) return -1;
        std::memcpy(base_ + next, body, length);
        base_[next + length] = 0;
        store16(base_ + graph_layout::class_entry(k), static_cast<std::uint16_t>(next));
        store16(base_ + graph_layout::class_next, static_cast<std::uint16_t>(next + length + 1));
        store16(base_ + graph_layout::class_count, static_cast<std::uint16_t>(k + 1));
        return static_cast<int>(k);
    }
    // An empty class store and group stack.
    void reset_stores() {
        store16(base_ + graph_layout::class_count, 0);
        store16(base_ + graph_layout::class_next, graph_layout::class_text);
        set_group_depth(0);
    }

  private:
    void set_group_depth(std::size_t depth) {
        store16(base_ + graph_layout::group_depth, static_cast<std::uint16_t>(depth));
    }

    std::uint8_t* base_;
};

// ---- the work area -----------------------------------------------------------------------
// A read-only view of the work area of one compile: the closure scratch list, the state lists
// with their follow slots, and the copy of the class store that the emitter reads.
class work_view {
  public:
    explicit work_view(const std::uint8_t* base) : base_(base) {}

    std::uint16_t offset_of(const std::uint8_t* p) const {
        return static_cast<std::uint16_t>(p - base_);
    }
    // The work-area offset of the state list of position `index`, 0 while it has none.
    std::uint16_t list_of(std::size_t index) const {
        assert(index <= graph_layout::max_positions);
        return load16(base_ + work_layout::list_of(index));
    }
    // The item list of class k in the class copy.
    const std::uint8_t* class_items(std::size_t k) const {
        assert(k < graph_layout::max_classes);
        return base_ + load16(base_ + work_layout::class_entry(k));
    }
    const std::uint8_t* state_lists() const { return base_ + work_layout::state_lists; }
    const std::uint8_t* state_lists_end() const {
        return base_ + work_layout::state_lists + work_layout::state_lists_size;
    }
    // The follow slot of the state-list entry at `entry`: the offset of the list reached after
    // it (0 for an accept entry).
    std::uint16_t follow_slot(const std::uint8_t* entry) const {
        return load16(base_ + slot_offset(entry));
    }
    const std::uint8_t* follow_list(const std::uint8_t* entry) const {
        return base_ + follow_slot(entry);
    }

  protected:
    std::size_t slot_offset(const std::uint8_t* entry) const {
        assert(entry >= state_lists() && entry < state_lists_end());
        return work_layout::follow_slot_of(static_cast<std::size_t>(entry - base_));
    }

  private:
    const std::uint8_t* base_;
};

// The work area being filled.
class work_area : public work_view {
  public:
    explicit work_area(std::uint8_t* base) : work_view(base), base_(base) {}

    std::uint8_t* at(std::size_t offset) const { return base_ + offset; }
    word_list scratch() const { return word_list(base_ + work_layout::scratch); }
    // The words the scratch list may use, its 0 included.
    static constexpr std::size_t scratch_words = work_layout::scratch_size / word_size;

    void set_list_of(std::size_t index, std::uint16_t offset) {
        assert(index <= graph_layout::max_positions);
        store16(base_ + work_layout::list_of(index), offset);
    }
    void set_class_entry(std::size_t k, std::uint16_t offset) {
        assert(k < graph_layout::max_classes);
        store16(base_ + work_layout::class_entry(k), offset);
    }
    std::uint8_t* class_text() const { return base_ + work_layout::class_text; }
    std::uint8_t* state_lists() const { return base_ + work_layout::state_lists; }
    void set_follow_slot(const std::uint8_t* entry, std::uint16_t list) {
        store16(base_ + slot_offset(entry), list);
    }

  private:
    std::uint8_t* base_;
};

// ---- class bodies ----------------------------------------------------------------------
// One item of a class body as the tokenizer leaves it (class_text): a single-byte character,
// a range of them (3 bytes: first, TOK_RANGE, last), \w (TOK_WORD_CHAR), a double-byte
// character or a range of them (as in db_items). A malformed item (a range without a start or
// with a wrong end, a lead byte without its second byte) ends the walk.
struct class_item {
    enum kind_t : std::uint8_t {
        single,
        single_range,
        word_char,
        double_char,
        double_range,
        malformed,
    };
    kind_t kind = malformed;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;

    std::uint8_t first() const { return member_value(bytes[0]); }
    std::uint8_t last() const {
        assert(kind == single_range || kind == double_range);
        return kind == single_range ? member_value(bytes[2]) : bytes[3];  // a double range's lead
    }

    // The byte value of a single-byte member as the body holds it.
    static std::uint8_t member_value(std::uint8_t b) { return b == TOK_NUL_MEMBER ? 0 : b; }
};

// The item at p of a class body (p not at its 0 byte).
inline class_item read_class_item(const std::uint8_t* p) {
    class_item item;
    item.bytes = p;
    if (is_lead_byte(p[0])) {
        if (p[1] == 0) return item;
        if (p[2] != TOK_RANGE) {
            item.kind = class_item::double_char;
            item.size = db_item::character_size;
        } else if (is_lead_byte(p[3]) && p[4] != 0) {
            item.kind = class_item::double_range;
            item.size = db_item::range_size;
        }
        return item;
    }
    if (p[0] == TOK_RANGE) return item;  // a range without a start
    if (p[1] == TOK_RANGE) {
        if (p[2] != 0 && !is_lead_byte(p[2])) {
            item.kind = class_item::single_range;
            item.size = 3;
        }
        return item;
    }
    item.kind = p[0] == TOK_WORD_CHAR ? class_item::word_char : class_item::single;
    item.size = 1;
    return item;
}

// ---- the writers of a record --------------------------------------------------------
// The writable state table of a state being emitted or rewritten.
class state_table_writer {
  public:
    explicit state_table_writer(std::uint8_t* table) : table_(table) {}

    void clear() { std::memset(table_, 0, table_layout::size); }
    std::uint8_t bits(std::uint8_t byte) const { return table_[table_layout::bits + byte]; }
    void set_entry(std::uint8_t byte, std::uint8_t value) {
        table_[table_layout::bits + byte] = value;
    }
    void add_bit(unsigned byte, std::uint8_t bit) { table_[table_layout::bits + byte] |= bit; }
    void remove_bit(unsigned byte, std::uint8_t bit) {
        table_[table_layout::bits + byte] &= static_cast<std::uint8_t>(~bit);
    }
    // Adds the bit to every byte from `from` to `to` (none when from is above to).
    void add_bits(unsigned from, unsigned to, std::uint8_t bit) {
        for (unsigned v = from; v <= to; ++v)
            add_bit(v, bit);
    }
    std::uint8_t kind(unsigned position) const {
        assert(position < table_layout::max_positions);
        return table_[table_layout::kind_of(position)];
    }
    void set_kind(unsigned position, std::uint8_t kind) {
        assert(position < table_layout::max_positions);
        table_[table_layout::kind_of(position)] = kind;
    }
    void set_db_items(unsigned position, std::uint16_t record_offset) {
        assert(position < table_layout::max_positions);
        store16(table_ + table_layout::db_items_of(position), record_offset);
    }

  private:
    std::uint8_t* table_;
};

// The writer of a record: what the emitter and the first-state rewrite write through. The
// read-only compiled_expr of the same bytes is view().
class record_writer {
  public:
    explicit record_writer(std::uint8_t* base) : base_(base) {}

    compiled_expr view() const { return compiled_expr(base_); }
    std::uint8_t* base() const { return base_; }

    void set_code(std::size_t offset, std::uint8_t code) {
        assert(offset < record_layout::state_code_limit);
        base_[record_layout::state_code + offset] = code;
    }
    std::uint16_t target(std::size_t offset) const {
        assert(offset < record_layout::state_code_limit);
        return load16(base_ + record_layout::target_of(offset));
    }
    void set_target(std::size_t offset, std::uint16_t target) {
        assert(offset < record_layout::state_code_limit);
        store16(base_ + record_layout::target_of(offset), target);
    }
    // Starts the table state at code offset `state` (`size` code bytes, its kind first and
    // its table's record offset after it) whose table lies at record offset `table`.
    void begin_table_state(std::size_t state, std::size_t size, std::uint16_t table) {
        assert(state + size <= record_layout::state_code_limit);
        assert(size >= record_layout::min_state_size);
        std::memset(base_ + record_layout::state_code + state, 0, size);
        base_[record_layout::state_code + state] = KIND_TABLE_STATE;
        store16(base_ + record_layout::state_code + state + 1, table);
    }
    // The state table of the table state at code offset `state`.
    state_table_writer state_table(std::size_t state) {
        return state_table_writer(base_ + load16(base_ + record_layout::state_code + state + 1));
    }
    // Writes `count` literal-run characters at code offset `offset`.
    void set_run_text(std::size_t offset, const std::uint8_t* text, std::size_t count) {
        assert(offset + count <= record_layout::state_code_limit);
        std::memcpy(base_ + record_layout::state_code + offset, text, count);
    }
    // A byte of the table area (tables and db_items lists) at record offset `offset`.
    void set_table_byte(std::size_t offset, std::uint8_t b) {
        assert(offset >= record_layout::tables);
        base_[offset] = b;
    }
    void set_first_state_bytes(std::uint8_t nul_positions, bool takes_no_byte) {
        base_[record_layout::first_state_nul] = nul_positions;
        base_[record_layout::first_state_idle] = takes_no_byte ? 1 : 0;
    }
    void set_literals(const std::uint8_t* literals, std::int16_t count) {
        std::memcpy(base_ + record_layout::literal_area, literals,
                    record_layout::literal_area_size);
        store16(base_ + record_layout::literals_found, static_cast<std::uint16_t>(count));
    }

  private:
    std::uint8_t* base_;
};

// ---- the largest record a compile can make ----------------------------------------------
// Every table state takes at least 3 bytes of the 250 of state code and a 280-byte table; every
// class position of a state copies its class's item list (at most the 250 bytes of class_text
// and its 0) behind the tables, and the state lists, in whose 500 bytes a class entry takes
// two, hold at most 250 class positions in all.
constexpr std::size_t max_class_positions = work_layout::state_lists_size / 2;
constexpr std::size_t max_record_size = record_layout::tables +
                                        max_table_states * table_layout::size +
                                        max_class_positions * (graph_layout::class_text_size + 1);
static_assert(max_record_size >= graph_layout::size, "a record overlays its graph area");
// The rewritten text that the equivalence expansion parks at the arena's top while it compiles
// (a text that compiles is at most 250 bytes), with its 0 byte and the byte below it.
constexpr std::size_t parked_text_room = 512;

}  // namespace sjgrep
