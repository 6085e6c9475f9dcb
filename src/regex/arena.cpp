// The compile arena: entering it and giving it back.
#include <cstdlib>

#include "regex/engine.h"

namespace sjgrep {

// Only the first user allocates; later ones share the block as it stands.
bool enter_arena(regex_engine& engine) {
    compile_arena& a = engine.arena;
    if (a.arena_users++ != 0) return true;
    a.block = static_cast<std::uint8_t*>(std::malloc(a.arena_size));
    if (a.block == nullptr) {
        // Taken back so that the next call tries the allocation again.
        --a.arena_users;
        engine.re_error = RE_NO_ARENA;
        return false;
    }
    a.arena_free = a.block;
    a.arena_end = a.block + a.arena_size;
    return true;
}

// Works as a stack: arena_free falls back to record, giving up everything above it too.
void arena_release(regex_engine& engine, const std::uint8_t* record) {
    compile_arena& a = engine.arena;
    if (a.arena_users == 0) return;
    --a.arena_users;
    if (a.arena_users == 0 || record == nullptr) record = a.block;
    a.arena_free = a.block + (record - a.block);  // the arena's own, writable, bytes
    // Also reached with users left, when record is null or the block's first, hence the count
    // reset.
    if (record == a.block) {
        std::free(a.block);
        a.block = nullptr;
        a.arena_free = nullptr;
        a.arena_end = nullptr;
        a.arena_users = 0;
    }
}

regex_engine::~regex_engine() {
    std::free(arena.block);
}

}  // namespace sjgrep
