// Fuzz target: an expression and a text from the fuzzer's bytes; re_match at every search start
// of the text.
//
// Input: byte 0 selects the flags (word mode, first match instead of longest, a visited set from
// the first step, an automaton budget of a few states), byte 1 the expression's length, then
// the expression, then the text; 0 bytes are characters in both. Every answer must lie inside the
// text, and a failure must leave its code in re_error. Asked only whether there is a match
// (match_goal::any, which the lazily built automaton answers where it can), every call gives the
// same result and no area.
//
// The answers at the places where a match may start must also agree with one another: a match
// starts at such a place, and a search that does not find its match at its own start gives the
// same answer as the search from the next such place (the leftmost match lies further on, or
// there is none), unless a failure cut one of them short. Such a place, told to the matcher as
// the call's known boundary, gives the same answer too.
//
// Every match holds one of the record's required literals (when it has them), which the
// prefilter relies on to pass over the lines that hold none.
//
// Every call stays within its bound of work: its first visit_after steps, then each (state,
// position) pair at most once per visited set (one per call, or one per candidate start under
// word mode). On a short text the answers equal those of the plain backtracker, which keeps no
// visited set.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/sjis.h"
#include "equiv/word_table.h"
#include "regex/compile.h"
#include "regex/engine.h"
#include "regex/match.h"

using namespace sjgrep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t expr_length = data[1];
    if (size < 2 + expr_length) return 0;
    const std::uint8_t* expr_begin = data + 2;
    const std::uint8_t* expr_end = expr_begin + expr_length;
    const std::string_view expr(reinterpret_cast<const char*>(expr_begin), expr_length);

    regex_engine engine;
    build_word_table(engine.word_table);
    const bool word_mode = (flags & 1) != 0;
    const match_options options{word_mode, (flags & 2) == 0};
    if (flags & 4) engine.matcher_memory.visit_after = 0;
    if (flags & 8) engine.matcher_memory.dfa.byte_budget = 8 * 1024;
    compiled_expr record = compile_for_search(engine, expr, {word_mode});
    if (!record) return 0;

    // The text: a guard byte that is not a word character, the bytes, the ending 0 byte. The
    // matcher must not read before the guard or behind the 0 byte.
    const std::uint8_t* text_begin = expr_end;
    std::size_t text_len = static_cast<std::size_t>(data + size - text_begin);
    std::vector<std::uint8_t> text(text_len + 2);
    text[0] = '\n';
    std::memcpy(text.data() + 1, text_begin, text_len);
    text[text_len + 1] = 0;
    const std::uint8_t* line = text.data() + 1;
    const std::uint8_t* end = line + text_len;

    // Where a match may start: everywhere but on the second byte of a double-byte character
    // (a lead byte takes the byte after it unless that is the end) when that byte is a trail
    // byte. The second byte of a broken pair, such as 0x82 '?', may start a match.
    std::vector<bool> boundary(text_len + 1, true);
    for (const std::uint8_t* p = line; p < end; ++p) {
        if (!is_lead_byte(*p) || p + 1 == end) continue;
        ++p;
        if (is_trail_byte(*p)) boundary[p - line] = false;
    }

    // The required literals, and whether an area holds one of them.
    std::vector<std::string_view> literals;
    const char* literal = record.literal_area();
    for (int i = 0; i < record.literals_found(); ++i) {
        literals.emplace_back(literal);
        literal += literals.back().size() + 1;
    }
    auto holds_a_literal = [&literals](const std::uint8_t* pos, std::size_t len) {
        const std::string_view area(reinterpret_cast<const char*>(pos), len);
        for (std::string_view l : literals)
            if (area.find(l) != std::string_view::npos) return true;
        return literals.empty();
    };

    struct answer {
        int result;
        const std::uint8_t* pos;
        std::size_t len;
        bool cut_short;
    };
    std::vector<answer> answers;
    answers.reserve(text_len + 1);
    for (const std::uint8_t* start = line; start <= end; ++start) {
        const std::uint8_t* pos = nullptr;
        std::size_t len = 0;
        int r = re_match(engine, record, start, line, end, &pos, &len, options);
        if (r > 0) {
            if (pos < start || pos > end || len > static_cast<std::size_t>(end - pos)) std::abort();
            if (!holds_a_literal(pos, len)) std::abort();
        } else if (r == 0 && engine.re_error == 0) {
            if (len != 0) std::abort();
        } else if (engine.re_error == 0) {
            std::abort();
        }
        const match_work& work = engine.matcher_memory.last_call;
        const std::size_t sets = work.separate_starts > 0 ? work.separate_starts : 1;
        const auto positions = static_cast<std::size_t>(end - start) + 1;
        if (work.expansions > engine.matcher_memory.visit_after + work.states * positions * sets)
            std::abort();
        answers.push_back(
            {r > 0 ? 1 : r, r > 0 ? pos : nullptr, r > 0 ? len : 0, engine.re_error != 0});

        const bool area_failed = engine.re_error != 0;
        engine.re_error = 0;
        // From a start that is known to start a character, the matcher walks the characters
        // from there alone, and finds the same.
        if (boundary[start - line]) {
            match_options known = options;
            known.known_boundary = start;
            const std::uint8_t* known_pos = nullptr;
            std::size_t known_len = 0;
            const int k = re_match(engine, record, start, line, end, &known_pos, &known_len, known);
            if (!area_failed && engine.re_error == 0 &&
                (k != r || known_pos != pos || known_len != len))
                std::abort();
            engine.re_error = 0;
        }
        const std::uint8_t* any_pos = line;
        std::size_t any_len = 1;
        match_options any_options = options;
        any_options.goal = match_goal::any;
        const int any = re_match(engine, record, start, line, end, &any_pos, &any_len, any_options);
        if (any_pos != nullptr || any_len != 0) std::abort();
        if (any < 0 ? engine.re_error == 0 : !area_failed && (any > 0) != (r > 0)) std::abort();
        engine.re_error = 0;
    }

    // The plain backtracker takes time exponential in the text's length on some expressions,
    // and never ends on a loop of zero-width steps (`^+`), so it is asked only on short texts,
    // and a call that still needs its visited set after many steps is not compared.
    if (text_len <= 10) {
        const std::size_t visit_after = engine.matcher_memory.visit_after;
        engine.matcher_memory.visit_after = 100000;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const std::uint8_t* pos = nullptr;
            std::size_t len = 0;
            const int r = re_match(engine, record, line + i, line, end, &pos, &len, options);
            if (engine.matcher_memory.last_call.states != 0) continue;
            const answer& a = answers[i];
            if ((r > 0 ? 1 : r) != a.result || (r > 0 && (pos != a.pos || len != a.len)))
                std::abort();
        }
        engine.matcher_memory.visit_after = visit_after;
    }

    const answer* previous = nullptr;
    const std::uint8_t* previous_start = nullptr;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (!boundary[i]) continue;
        const answer& a = answers[i];
        if (a.result > 0 && !a.cut_short && !boundary[a.pos - line]) std::abort();
        if (previous != nullptr && !previous->cut_short && !a.cut_short &&
            previous->pos != previous_start) {
            if (previous->result != a.result || previous->pos != a.pos || previous->len != a.len)
                std::abort();
        }
        previous = &a;
        previous_start = line + i;
    }
    return 0;
}
