// Memory the matcher keeps from call to call: the backtracking stack, the visited set of
// (state, text position) pairs, and the lazily built automata of the records it has met.
//
// The stack and the set start empty, grow geometrically when a call needs more, and are kept
// for later calls, so a run's memory follows the longest line that needed them, not the file.
// A call that finishes in a few steps touches neither beyond the stack's first entries. Growth
// that cannot get memory (or that would pass byte_limit) fails, and the matcher ends its call
// with -9. The automata (match_dfa.h) take at most dfa_memory::byte_budget together; when they
// cannot get memory the backtracker answers instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "regex/record.h"

namespace sjgrep {

// One entry of the backtracking stack: a target word (0 for accept) and a text position as an
// offset from the line start (lines may be far longer than 64 KiB).
struct stack_entry {
    std::uint32_t offset;
    std::uint16_t target;
};

// A heap block that grows to at least the bytes asked for, doubling, without passing `limit`
// bytes; the new bytes are zeroed when `zero` is set. False when no memory could be had.
class grown_block {
  public:
    grown_block() = default;
    grown_block(const grown_block&) = delete;
    grown_block& operator=(const grown_block&) = delete;
    ~grown_block();

    void* data() const { return data_; }
    std::size_t bytes() const { return bytes_; }
    bool reserve(std::size_t needed_bytes, std::size_t limit, bool zero);

  private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
};

// The entries of the backtracking stack. The matcher keeps the top itself, for speed, and asks
// for more room when the entries are full.
class backtrack_stack {
  public:
    stack_entry* entries() const { return static_cast<stack_entry*>(block_.data()); }
    std::size_t capacity() const { return capacity_; }
    // Room for at least one more entry than now; false when none could be had.
    bool grow(std::size_t limit);

  private:
    grown_block block_;
    std::size_t capacity_ = 0;
};

// One bit per (text position, state) from a base position on, row by row: the row of a
// position holds one bit per state. Rows are added as positions further on are met; marks
// are wiped by clear(), which touches only the words that were used.
class visited_set {
  public:
    enum class mark_result { marked, seen, no_memory };

    bool active() const { return states_ != 0; }
    // Starts marking `states` states from the position `base` on, with no marks.
    void begin(const std::uint8_t* base, unsigned states) {
        clear();
        base_ = base;
        states_ = states;
    }
    // Marks (p, state); says whether it was marked already. p is at or after the base.
    mark_result mark(const std::uint8_t* p, unsigned state, std::size_t limit) {
        const std::size_t bit = static_cast<std::size_t>(p - base_) * states_ + state;
        const std::size_t word = bit / 64;
        if (word >= capacity_words_ && !grow(word + 1, limit)) return mark_result::no_memory;
        if (word >= used_words_) used_words_ = word + 1;
        std::uint64_t& w = words()[word];
        const std::uint64_t b = std::uint64_t{1} << (bit % 64);
        if ((w & b) != 0) return mark_result::seen;
        w |= b;
        return mark_result::marked;
    }
    // Wipes every mark and stops marking; the memory is kept.
    void end() {
        clear();
        states_ = 0;
    }

  private:
    std::uint64_t* words() const { return static_cast<std::uint64_t*>(block_.data()); }
    void clear();
    bool grow(std::size_t needed_words, std::size_t limit);

    grown_block block_;
    std::size_t capacity_words_ = 0;
    std::size_t used_words_ = 0;  // words that may hold a mark
    const std::uint8_t* base_ = nullptr;
    unsigned states_ = 0;
};

// What the last call of the matcher did, for checks of its bound of work: it expands each
// (state, position) pair at most once per visited set, after the first visit_after
// expansions that it makes without one.
struct match_work {
    std::size_t expansions = 0;       // states stepped from a popped entry
    unsigned states = 0;              // states numbered for the visited set, 0 if none was used
    std::size_t separate_starts = 0;  // candidate starts that each had a visited set of their own
    bool automaton = false;           // the lazily built automaton answered, not the backtracker
};

// What the automaton knows of one record, found once when the record is first met, and the
// states it has built for it (match_dfa.cpp builds and reads them; the layout of a state is
// told there).
struct dfa_slot {
    static constexpr std::size_t code_size = record_layout::state_code_limit;

    const std::uint8_t* record = nullptr;  // the record's base; null while the slot is free
    std::uint8_t record_kind = 0;          // its first state's kind when it was studied
    bool usable = false;                   // the automaton may answer for it
    // Per state-code offset: what the offset is (the automaton's role flags) and the state
    // it belongs to (a table state for its positions, a literal run for its bytes).
    std::uint8_t role[code_size] = {};
    std::uint8_t owner[code_size] = {};

    grown_block rows;    // 256 next-state entries of 32 bits per state
    grown_block states;  // one description per state
    grown_block items;   // the states' item lists, one after another
    grown_block index;   // open-addressing table of state numbers by item list
    std::uint32_t state_count = 0;
    std::uint32_t item_count = 0;
    std::uint32_t index_size = 0;         // entries of the index in use (a power of 2, or 0)
    std::uint32_t empty_state[2] = {};    // entry of the state without items, per parity (+1)
    std::size_t scanned_since_flush = 0;  // bytes stepped since the states were last dropped
    bool dropped = false;                 // the states were dropped before
};

// The automata of the records met since the last compile, one slot each. A record met when
// every slot is taken is left to the backtracker.
struct dfa_memory {
    static constexpr int slot_count = 8;
    dfa_slot slots[slot_count];
    // The most bytes the automata's states take together; the slots that build states share
    // it evenly. Tests lower it to make the automaton drop its states and give up.
    std::size_t byte_budget = std::size_t{4} << 20;
    std::size_t flushes = 0;   // times a slot's states were dropped, for tests
    std::size_t give_ups = 0;  // calls the automaton gave back to the backtracker, for tests
    int last_slot = 0;         // the slot of the last call, looked at first
    int usable_slots = 0;      // slots whose record the automaton answers for

    // Frees every slot: a record compiled from now on may take the place of one met before.
    void forget_records() {
        for (dfa_slot& slot : slots)
            slot.record = nullptr;
        usable_slots = 0;
    }
};

struct match_memory {
    backtrack_stack stack;
    visited_set visited;
    match_work last_call;
    // Steps a call makes before it starts its visited set: most candidates are decided in a
    // few, and those pay nothing for the set. Tests set it to 0 (a set from the first step)
    // and to the maximum (none: the plain backtracker) to compare the two.
    std::size_t visit_after = 128;
    // The most bytes either block may take; a test lowers it to reach the out-of-memory path.
    std::size_t byte_limit = std::numeric_limits<std::size_t>::max();
    dfa_memory dfa;
    // The bytes that the walks back to where a character starts have stepped over, in every
    // call so far, for tests of their bound: a call walks back no further than its known
    // boundary (and walks forward only over what it scans).
    std::size_t boundary_steps = 0;
};

}  // namespace sjgrep
