// The state the expression compiler and the matcher share for a run: the error code they
// leave, the word-character table, the switches that hold for every expression of the run, the
// compile arena and the matcher's memory.
//
// One regex_engine lives for a run. The driver fills word_table (build_word_table) before the
// first compile; compile_expr and re_match take the engine by reference. What may differ from
// one call to the next (whole-word mode, the longest match) is not kept here: compile_expr takes
// it as compile_options and re_match as match_options.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/match_memory.h"
#include "regex/record.h"

namespace sjgrep {

// Codes left in regex_engine::re_error. 0 means no error.
enum : std::int16_t {
    RE_NO_ARENA = -1,       // the arena block cannot be allocated
    RE_TOO_LONG = -2,       // expression over 250 bytes, or wrapped token string 250 or longer
    RE_CLASS_FULL = -3,     // class storage full
    RE_LIMIT = -4,          // >7 open groups, >7 literal alternatives, >8 entries in a state
    RE_SYNTAX = -6,         // class without ], unbalanced parentheses, empty group with operator
    RE_BAD_RANGE = -8,      // a class range without start or with a wrong end
    RE_NO_ROOM = -9,        // arena too small for a compile or its tables; no memory for a search
    RE_TRAILING_ESC = -12,  // backslash at the end of the expression or of a class
    RE_BROKEN_CHAR = -13,   // lead byte not followed by a trail byte
};

// The arena of a compile that nobody sized: room for about nine ordinary records. The driver
// sizes the arena of a run with arena_size_for (compile.h).
constexpr std::size_t default_arena_size = 20000;

// One heap block that holds every compiled record of a run, one after another; during a
// compile its top bytes are the compiler's work area (compile_layout.h).
struct compile_arena {
    std::size_t arena_size = default_arena_size;
    std::int16_t arena_users = 0;        // compiles that hold the arena, less the releases
    std::uint8_t* arena_free = nullptr;  // next record goes here
    std::uint8_t* arena_end = nullptr;   // one past the block's last byte (may be lowered)
    std::uint8_t* block = nullptr;       // start of the block, null when none is allocated
};

struct regex_engine {
    bool dot_excludes_crlf = true;  // `.` matches neither CR nor LF
    bool has_line_anchor = false;   // set by any compile that meets a line anchor
    std::int16_t re_error = 0;
    std::uint8_t word_table[256] = {};  // non-zero for a word character
    compile_arena arena;
    match_memory matcher_memory;  // the backtracking stack and visited set, kept between calls

    regex_engine() = default;
    regex_engine(const regex_engine&) = delete;
    regex_engine& operator=(const regex_engine&) = delete;
    ~regex_engine();
};

// Readies `worker` to match, on a thread of its own, the records compiled with `run`: the run's
// switches and word table. Its matcher memory (the stack, the visited set, the automata) stays
// its own, and it compiles nothing, so it needs no arena.
inline void share_matching(const regex_engine& run, regex_engine& worker) {
    worker.dot_excludes_crlf = run.dot_excludes_crlf;
    worker.has_line_anchor = run.has_line_anchor;
    for (std::size_t i = 0; i < sizeof run.word_table; ++i)
        worker.word_table[i] = run.word_table[i];
}

// Adds one user to the arena, allocating the block when there was none. On failure takes the
// user back, sets re_error to RE_NO_ARENA and returns false.
bool enter_arena(regex_engine& engine);

// Gives back the arena space from `record` on, or the whole arena when record is null (or when
// the user count drops to 0).
void arena_release(regex_engine& engine, const std::uint8_t* record);

}  // namespace sjgrep
