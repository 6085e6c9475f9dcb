// The compile driver: one expression text into one compiled_expr record at arena_free.
//
// The stages run in a fixed order: tokenize the copied text in place, extract the required
// literals (which also rewrites the token string), wrap it into the graph area, build the
// positions and the state lists, copy the literals into the record, emit the automaton. The
// graph area (5524 bytes from arena_free) must lie below the work area (the arena's top 3750
// bytes) before anything is written; the text is at most 250 bytes (a 0 byte among them is a
// character) and the wrapped string shorter than 250.
#include "regex/compile.h"

#include <cstddef>
#include <cstring>

#include "regex/compile_layout.h"
#include "regex/emit.h"
#include "regex/graph.h"
#include "regex/literals.h"
#include "regex/tokens.h"

namespace sjgrep {
namespace {

constexpr std::size_t max_text_length = 250;
constexpr std::size_t max_token_room = token_room(max_text_length);
// A token string that a 0 byte has lengthened past the graph area's token room is wrapped
// before its length is judged: the wrap stays inside the graph area.
static_assert(graph_layout::tokens + wrap_room(max_token_room) <= graph_layout::size);

// Writes the wrapped token string and its length into the graph area.
bool wrap(regex_engine& engine, graph_area graph, const std::uint8_t* tokens,
          compile_options options) {
    std::size_t token_length = std::strlen(reinterpret_cast<const char*>(tokens));
    int added = wrap_expression(engine, graph.tokens(), tokens, options.word_mode);
    std::size_t length = token_length + 2 + static_cast<std::size_t>(added > 0 ? added : 0);
    graph.set_length(length);
    if (engine.re_error != 0) return false;
    if (length >= graph_layout::tokens_size) {
        engine.re_error = RE_TOO_LONG;
        return false;
    }
    return true;
}

std::uint8_t* fail(regex_engine& engine, std::int16_t code) {
    engine.re_error = code;
    return nullptr;
}

// The compile: the record's writable bytes, or null with re_error set.
std::uint8_t* compile_record(regex_engine& engine, std::string_view text, compile_options options) {
    engine.re_error = 0;
    // The new record may lie where one the matcher has met lay before.
    engine.matcher_memory.dfa.forget_records();
    if (!enter_arena(engine)) return nullptr;
    compile_arena& arena = engine.arena;
    if (arena.arena_end - arena.arena_free < static_cast<std::ptrdiff_t>(compile_room)) {
        return fail(engine, RE_NO_ROOM);
    }
    std::uint8_t* record = arena.arena_free;
    std::uint8_t* work = arena.arena_end - work_layout::size;

    if (text.size() > max_text_length) return fail(engine, RE_TOO_LONG);
    std::uint8_t tokens[max_token_room] = {};
    std::memcpy(tokens, text.data(), text.size());
    tokenize(engine, tokens, text.size());
    if (engine.re_error != 0) return nullptr;

    std::uint8_t literals[record_layout::literal_area_size + 1] = {};
    int literal_count = collect_literals(engine, tokens, literals);
    if (literal_count < 0 || engine.re_error != 0) return nullptr;

    if (!wrap(engine, graph_area(record), tokens, options)) return nullptr;
    if (!build_graph(engine, record)) return nullptr;
    if (build_states(engine, work, record) == nullptr) return nullptr;

    // The literal area overlays follow lists that the state lists were built from, so it is
    // filled only now; the emitter leaves it alone.
    record_writer(record).set_literals(literals, static_cast<std::int16_t>(literal_count));
    if (!emit_automaton(engine, record, work, options)) return nullptr;
    return record;
}

}  // namespace

std::size_t arena_size_for(std::size_t records) {
    return records * max_record_size + work_layout::size + parked_text_room;
}

compiled_expr compile_expr(regex_engine& engine, std::string_view text, compile_options options) {
    return compiled_expr(compile_record(engine, text, options));
}

compiled_expr compile_for_search(regex_engine& engine, std::string_view text,
                                 compile_options options) {
    std::uint8_t* record = compile_record(engine, text, options);
    if (record != nullptr) optimise_first_state(record_writer(record));
    return compiled_expr(record);
}

}  // namespace sjgrep
