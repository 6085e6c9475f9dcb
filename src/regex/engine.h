// The state the expression compiler and the matcher share: the switches they read, the error
// code they leave, the word-character table and the compile arena.
//
// One regex_engine lives for a run. The driver fills word_table (build_word_table) and sets the
// switches from the options before the first compile; compile_expr and re_match take the engine
// by reference.
#pragma once

#include <cstdint>

namespace sjgrep {

// Codes left in regex_engine::re_error. 0 means no error.
enum : std::int16_t {
    RE_NO_ARENA = -1,       // the arena block cannot be allocated
    RE_TOO_LONG = -2,       // expression over 250 bytes, or wrapped token string 250 or longer
    RE_CLASS_FULL = -3,     // class storage full
    RE_LIMIT = -4,          // >7 open groups, >7 literal alternatives, >8 entries in a state
    RE_SYNTAX = -6,         // class without ], unbalanced parentheses, empty group with operator
    RE_STEP_LIMIT = -7,     // the matcher made too many steps from one start
    RE_BAD_RANGE = -8,      // a class range without start or with a wrong end
    RE_NO_ROOM = -9,        // arena too small for a compile, tables or stack full
    RE_TRAILING_ESC = -12,  // backslash at the end of the expression or of a class
    RE_BROKEN_CHAR = -13,   // lead byte not followed by a trail byte
};

constexpr std::uint16_t default_arena_size = 20000;

// One heap block that holds every compiled record of a run, one after another; during a
// compile its top 3750 bytes are the work area, during a search the space above the last
// record is the matcher's backtracking stack.
struct compile_arena {
    std::uint16_t arena_size = default_arena_size;
    std::int16_t arena_users = 0;  // compiles that hold the arena, less the releases
    std::uint8_t* arena_free = nullptr;  // next record goes here
    std::uint8_t* arena_end = nullptr;   // one past the block's last byte (may be lowered)
    std::uint8_t* block = nullptr;       // start of the block, null when none is allocated
};

struct regex_engine {
    std::int16_t word_mode = 0;          // whole-word matching (-w)
    std::int16_t longest_match = 1;      // keep looking for the longest match at the leftmost start
    std::int16_t dot_excludes_crlf = 1;  // `.` matches neither CR nor LF
    std::int16_t no_anchor = 1;          // cleared by any compile that meets a line anchor
    std::int16_t re_error = 0;
    std::uint8_t word_table[256] = {};   // non-zero for a word character
    compile_arena arena;

    regex_engine() = default;
    regex_engine(const regex_engine&) = delete;
    regex_engine& operator=(const regex_engine&) = delete;
    ~regex_engine();
};

// Adds one user to the arena, allocating the block when there was none. On failure takes the
// user back, sets re_error to RE_NO_ARENA and returns false.
bool enter_arena(regex_engine& engine);

// Gives back the arena space from `record` on, or the whole arena when record is null (or when
// the user count drops to 0).
void arena_release(regex_engine& engine, std::uint8_t* record);

}  // namespace sjgrep
