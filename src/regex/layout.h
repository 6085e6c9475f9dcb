// Byte layouts of the compile arena: the graph area and the work area that one compile uses,
// the compiled_expr record it produces, and the 280-byte state table.
//
// Every reference stored in these regions is a 16-bit word, low byte first, holding an offset
// from the start of its region (graph area, work area or record). The offsets below are the
// only place the layouts are spelled out; code goes through the accessors, never through raw
// offset arithmetic of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sjgrep {

inline std::uint16_t load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// ---- graph area: starts at arena_free, becomes the record -------------------------------
namespace graph_layout {
constexpr std::size_t length = 0;          // 16 bits: length of the wrapped token string
constexpr std::size_t tokens = 2;          // wrapped token string with its NUL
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
constexpr std::size_t max_positions = 250;
constexpr std::size_t max_classes = 250;
constexpr std::size_t size = 5524;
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
constexpr std::size_t follow_slots = 2750;      // 500 x 16 bits, one per state-list byte
constexpr std::size_t size = 3750;
}  // namespace work_layout

// A compile needs the graph area below the work area.
constexpr std::size_t compile_room = graph_layout::size + work_layout::size;  // 9274

// ---- compiled_expr record --------------------------------------------------------------
namespace record_layout {
constexpr std::size_t state_code = 0;  // states one after another; byte 0 is the record kind
constexpr std::size_t state_code_limit = 250;  // target words must end before literal_area
constexpr std::size_t targets = 500;           // one 16-bit word per state-code byte
constexpr std::size_t literal_area = 1000;     // NUL-terminated literals one after another
constexpr std::size_t literal_area_size = 250;
constexpr std::size_t literals_found = 1250;   // 16 bits signed
constexpr std::size_t tables = 1252;           // state tables and db_items lists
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
}  // namespace table_layout

// A read-only view of a compiled record.
class compiled_expr {
public:
    compiled_expr() = default;
    explicit compiled_expr(std::uint8_t* base) : base_(base) {}

    explicit operator bool() const { return base_ != nullptr; }
    std::uint8_t* base() const { return base_; }

    std::uint8_t kind() const { return base_[record_layout::state_code]; }
    // Code byte at a state-code offset.
    std::uint8_t code(std::size_t offset) const { return base_[record_layout::state_code + offset]; }
    // Target word that belongs to the code byte at `offset` (0 = accept).
    std::uint16_t target(std::size_t offset) const {
        return load16(base_ + record_layout::targets + 2 * offset);
    }
    // Record offset of the state table of the table state at code offset `offset`.
    std::uint16_t table_ref(std::size_t offset) const {
        return load16(base_ + record_layout::state_code + offset + 1);
    }
    const std::uint8_t* at(std::uint16_t record_offset) const { return base_ + record_offset; }
    std::uint8_t* at(std::uint16_t record_offset) { return base_ + record_offset; }

    const char* literal_area() const {
        return reinterpret_cast<const char*>(base_ + record_layout::literal_area);
    }
    std::int16_t literals_found() const {
        return static_cast<std::int16_t>(load16(base_ + record_layout::literals_found));
    }

private:
    std::uint8_t* base_ = nullptr;
};

// ---- the largest record a compile can make ----------------------------------------------
// Every table state takes at least 3 bytes of the 250 of state code and a 280-byte table; every
// class position of a state copies its class's item list (at most the 250 bytes of class_text
// and its 0) behind the tables, and the state lists, in whose 500 bytes a class entry takes
// two, hold at most 250 class positions in all.
constexpr std::size_t max_table_states = record_layout::state_code_limit / 3;
constexpr std::size_t max_class_positions = work_layout::state_lists_size / 2;
constexpr std::size_t max_record_size = record_layout::tables +
                                        max_table_states * table_layout::size +
                                        max_class_positions * (graph_layout::class_text_size + 1);
static_assert(max_record_size >= graph_layout::size, "a record overlays its graph area");
// The rewritten text that the equivalence expansion parks at the arena's top while it compiles
// (a text that compiles is at most 250 bytes), with its 0 byte and the byte below it.
constexpr std::size_t parked_text_room = 512;

// ---- offset helpers: where the entry of one position, slot, code byte or table lies ------
namespace graph_layout {
// A position is referred to by its address: the graph-area offset of its token byte.
constexpr std::size_t position_address(std::size_t index) { return tokens + index; }
constexpr std::size_t bypass_of(std::size_t index) { return bypass + 2 * index; }
constexpr std::size_t follow_of(std::size_t index) { return follow + 2 * follow_entries * index; }
constexpr std::size_t class_entry(std::size_t k) { return class_table + 2 * k; }
}  // namespace graph_layout

namespace work_layout {
constexpr std::size_t list_of(std::size_t index) { return list_of_position + 2 * index; }
constexpr std::size_t class_entry(std::size_t k) { return class_table + 2 * k; }
// The follow slot of the state-list byte at work-area offset `list_byte`.
constexpr std::size_t follow_slot_of(std::size_t list_byte) {
    return follow_slots + 2 * (list_byte - state_lists);
}
}  // namespace work_layout

namespace record_layout {
constexpr std::size_t target_of(std::size_t code_offset) { return targets + 2 * code_offset; }
}  // namespace record_layout

namespace table_layout {
constexpr std::size_t kind_of(std::size_t position) { return kinds + position; }
constexpr std::size_t db_items_of(std::size_t position) { return db_items + 2 * position; }
}  // namespace table_layout

}  // namespace sjgrep
