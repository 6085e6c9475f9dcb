// Fuzz target: arbitrary bytes as an expression, compiled under every flag combination that
// changes compilation (word mode; no table, the case table, the fuzzy table).
//
// Input: byte 0 selects the flags, the rest is the expression text (its 0 bytes are characters).
// Every compile must end in a record or a negative code, the arena's user count must follow
// its rules, and nothing may be touched outside the arena (ASan watches the exact-size block).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "equiv/equiv.h"
#include "equiv/word_table.h"
#include "regex/compile.h"
#include "regex/emit.h"
#include "regex/engine.h"

using namespace sjgrep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* tables[] = {nullptr, case_table, fuzzy_table, nullptr};

    regex_engine engine;
    build_word_table(engine.word_table);
    const compile_options options{(flags & 1) != 0};
    const char* table = tables[(flags >> 1) & 3];

    for (int round = 0; round < 2; ++round) {  // a second compile lands behind the first record
        std::int16_t users_before = engine.arena.arena_users;
        std::uint8_t* free_before = engine.arena.arena_free;
        compiled_expr record = expand_and_compile(engine, text, table, options);
        if (record) {
            if (engine.re_error != 0) std::abort();
            // A second rewrite, through the arena's own bytes, changes nothing.
            optimise_first_state(
                record_writer(engine.arena.block + (record.base() - engine.arena.block)));
            if (record.literals_found() < 0 || record.literals_found() > 7) std::abort();
            if (engine.arena.arena_free <= record.base()) std::abort();
        } else {
            if (engine.re_error >= 0) std::abort();
            if (free_before != nullptr && engine.arena.arena_free != free_before) std::abort();
            if (engine.re_error != RE_NO_ARENA && engine.arena.arena_users < users_before)
                std::abort();
        }
    }
    return 0;
}
