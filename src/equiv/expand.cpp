// Pattern expansion for -i and -z: an expression is rewritten through an equivalence table and
// the rewritten text is compiled in the compile arena.
//
// The rewriting walks the expression one character at a time, Shift-JIS aware. Escapes are
// copied unchanged, and so are bracket classes under -z; under -i a class gains the other case
// of every letter it holds. Every other character whose normalised key has a table entry is
// replaced by the entry's fragment, and any other is copied as it stands. Under
// -z a half-width spelling (a half-width kana with the ﾞ or ﾟ that joins it, or a half-width
// punctuation mark) is looked up as its full-width twin, whose line holds the spelling too, a ヴ
// spelling (ヴ, う゛ or ｳﾞ, with a small vowel after it) as the kana of the voiced ha-row whose
// line lists it, and the ideographic space, by its normalised key, as a blank. The output is
// bounded by the end pointer the caller gives: a text that would run past it fails with RE_NO_ROOM
// before a byte is written beyond it.
//
// expand_and_compile writes the rewritten text at arena_free, moves it to the top of the arena
// and lowers arena_end below it for the length of the compile, so that the compile's work
// area cannot overwrite the text it is reading. The arena entry taken here is given back on
// every path; the record that the compile returns holds the arena as a plain compile's does.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/sjis.h"
#include "equiv/equiv.h"
#include "regex/compile.h"
#include "regex/compile_layout.h"
#include "regex/syntax.h"
#include "regex/tokens.h"

namespace sjgrep {
namespace {

// Appends to the rewritten text, never past `end`. A failed append leaves RE_NO_ROOM in
// re_error; the caller then stops.
struct rewrite_output {
    regex_engine& engine;
    std::uint8_t* pos;
    std::uint8_t* end;

    bool put(std::uint8_t b) {
        if (pos >= end) {
            engine.re_error = RE_NO_ROOM;
            return false;
        }
        *pos++ = b;
        return true;
    }
    bool put(const std::uint8_t* bytes, std::size_t count) {
        if (pos > end || static_cast<std::size_t>(end - pos) < count) {
            engine.re_error = RE_NO_ROOM;
            return false;
        }
        std::memcpy(pos, bytes, count);
        pos += count;
        return true;
    }
};

// Copies the escape at src (src[0] is the backslash) and returns the byte after it, or null
// with re_error set. An octal escape keeps all of its up to three digits; an escaped
// double-byte character keeps both of its bytes, so that its trail byte is never read as a
// metacharacter of its own. The source text ends at `end`, where a 0 byte stands.
const std::uint8_t* copy_escape(rewrite_output& out, const std::uint8_t* src,
                                const std::uint8_t* end) {
    if (src + 1 == end) {
        out.engine.re_error = RE_TRAILING_ESC;
        return nullptr;
    }
    const std::uint8_t escaped = src[1];
    std::size_t length = 2;
    if (is_octal_digit(escaped)) {
        while (length < 4 && is_octal_digit(src[length]))
            ++length;
    } else if (is_lead_byte(escaped) && src + 2 != end) {
        length = 3;
    }
    return out.put(src, length) ? src + length : nullptr;
}

// Copies the bracket class at src (src[0] is the '[') up to and with the first ']' that closes
// it, and returns the byte after that, or null with re_error set. A ']' directly after the '['
// closes the class too; a trail byte or an escaped ']' does not.
const std::uint8_t* copy_class(rewrite_output& out, const std::uint8_t* src,
                               const std::uint8_t* end) {
    if (!out.put(*src++)) return nullptr;
    for (;;) {
        const std::uint8_t b = *src;
        if (src == end || (is_lead_byte(b) && src + 1 == end)) {
            out.engine.re_error = RE_SYNTAX;
            return nullptr;
        }
        if (b == ']') return out.put(b) ? src + 1 : nullptr;
        if (b == '\\') {
            src = copy_escape(out, src, end);
            if (src == nullptr) return nullptr;
        } else {
            const std::size_t length = is_lead_byte(b) ? 2 : 1;
            if (!out.put(src, length)) return nullptr;
            src += length;
        }
    }
}

// ---- letters of a class under -i ----

constexpr int letter_count = 26;
constexpr unsigned full_width_capital_a = 0x8260;  // Ａ
constexpr unsigned full_width_small_a = 0x8281;    // ａ

// The letters a class holds, one bit per letter place (bit 0 for a, bit 25 for z), in each of
// their four forms.
struct class_letters {
    std::uint32_t ascii_capitals = 0;
    std::uint32_t ascii_smalls = 0;
    std::uint32_t full_width_capitals = 0;
    std::uint32_t full_width_smalls = 0;
};

// The places of the letters, numbered from the code `letter_a`, whose codes lie from `low` to
// `high`.
std::uint32_t letters_between(unsigned low, unsigned high, unsigned letter_a) {
    std::uint32_t places = 0;
    for (int n = 0; n < letter_count; ++n) {
        const unsigned code = letter_a + static_cast<unsigned>(n);
        if (low <= code && code <= high) places |= 1u << n;
    }
    return places;
}

// Adds the letters of one class item: a character or a range by its codes. A range that
// spans letters and other characters holds the letters within it; \w holds both cases of
// every ASCII letter already.
void add_item_letters(const class_item& item, class_letters& letters) {
    unsigned low = 0;
    unsigned high = 0;
    switch (item.kind) {
        case class_item::single:
            low = high = item.first();
            break;
        case class_item::single_range:
            low = item.first();
            high = item.last();
            break;
        case class_item::double_char:
            low = high = db_item::pair_value(item.bytes);
            break;
        case class_item::double_range:
            low = db_item::pair_value(item.bytes);
            high = db_item::pair_value(item.bytes + 3);
            break;
        default:
            return;
    }
    if (high <= 0xFF) {
        letters.ascii_capitals |= letters_between(low, high, 'A');
        letters.ascii_smalls |= letters_between(low, high, 'a');
    } else {
        letters.full_width_capitals |= letters_between(low, high, full_width_capital_a);
        letters.full_width_smalls |= letters_between(low, high, full_width_small_a);
    }
}

// A class as the compile will read it: how many bytes of the text it takes, whether it is
// negated, and the letters it holds.
struct class_reading {
    std::size_t source_length = 0;
    bool negated = false;
    class_letters letters;
};

// Reads the class at src (src[0] is the '[') by tokenizing a copy of it, so that escapes, the
// bytes of double-byte characters and the class end are taken exactly as the compile takes
// them: \135 ends the class, \055 makes a range and \141 is a member a. False when the class
// does not tokenize cleanly (no end, a byte that is a token code) or holds a malformed range;
// such a class is left as written, for the rewriting or the compile to report.
bool read_class(regex_engine& engine, const std::uint8_t* src, const std::uint8_t* end,
                class_reading& reading) {
    // More than any compile accepts: a class that does not end within the copy makes the
    // rewritten text, which holds it as written, too long to compile anyway.
    constexpr std::size_t copy_room = 512;
    std::uint8_t copy[token_room(copy_room)];
    const std::size_t copied = std::min(copy_room, static_cast<std::size_t>(end - src));
    std::memcpy(copy, src, copied);

    const std::int16_t earlier_error = engine.re_error;
    engine.re_error = 0;
    std::size_t rest = 0;
    std::uint8_t* const after = tokenize_element(engine, copy, copied, rest);
    const bool clean = engine.re_error == 0;
    engine.re_error = earlier_error;
    if (!clean) return false;

    // What follows the class is still untokenized, so it is as long as in the text.
    reading.source_length = copied - rest;
    after[-1] = 0;  // the class end, so that the items end there
    const std::uint8_t* item_at = copy + 1;
    reading.negated = *item_at == TOK_NEGATE;
    if (reading.negated) ++item_at;
    while (*item_at != 0) {
        const class_item item = read_class_item(item_at);
        if (item.kind == class_item::malformed) return false;
        add_item_letters(item, reading.letters);
        item_at += item.size;
    }
    return true;
}

bool put_code(rewrite_output& out, unsigned code) {
    if (code <= 0xFF) return out.put(static_cast<std::uint8_t>(code));
    const std::uint8_t pair[] = {static_cast<std::uint8_t>(code >> 8),
                                 static_cast<std::uint8_t>(code & 0xFF)};
    return out.put(pair, sizeof pair);
}

// Appends the letters at `places` as class members, `letter_a` being the code of the form's
// first letter: a run of three or more letters as a range, a shorter one letter by letter.
bool put_letters(rewrite_output& out, std::uint32_t places, unsigned letter_a) {
    auto in_places = [places](int n) { return n < letter_count && ((places >> n) & 1u) != 0; };
    for (int first = 0; first < letter_count;) {
        if (!in_places(first)) {
            ++first;
            continue;
        }
        int last = first;
        while (in_places(last + 1))
            ++last;
        const unsigned first_code = letter_a + static_cast<unsigned>(first);
        const unsigned last_code = letter_a + static_cast<unsigned>(last);
        bool written = true;
        if (last - first >= 2) {
            written = put_code(out, first_code) && out.put('-') && put_code(out, last_code);
        } else {
            for (unsigned code = first_code; written && code <= last_code; ++code)
                written = put_code(out, code);
        }
        if (!written) return false;
        first = last + 1;
    }
    return true;
}

// Copies the class at src with the other case of each letter it holds put in first, ASCII and
// full-width letters each in their own width: [l] becomes [Ll], [a-c] becomes [A-Ca-c], and a
// negated class leaves out both cases, [^a-z] becoming [^A-Za-z]. Letters held in both cases
// add nothing. Returns the byte after the class, or null with re_error set.
const std::uint8_t* fold_class(rewrite_output& out, const std::uint8_t* src,
                               const std::uint8_t* end) {
    class_reading reading;
    if (!read_class(out.engine, src, end, reading)) return copy_class(out, src, end);
    const class_letters& held = reading.letters;
    // The added members go right after the '[' or "[^". A class whose members begin with ']'
    // (the empty class) or '-' (a range without a start) gets none, so that byte keeps its
    // meaning.
    const std::size_t opening = reading.negated ? 2 : 1;
    const bool written =
        out.put(src, opening) && put_letters(out, held.ascii_smalls & ~held.ascii_capitals, 'A') &&
        put_letters(out, held.ascii_capitals & ~held.ascii_smalls, 'a') &&
        put_letters(out, held.full_width_smalls & ~held.full_width_capitals,
                    full_width_capital_a) &&
        put_letters(out, held.full_width_capitals & ~held.full_width_smalls, full_width_small_a) &&
        out.put(src + opening, reading.source_length - opening);
    return written ? src + reading.source_length : nullptr;
}

// Full-width letters Ａ to Ｚ (0x8260..) and ａ to ｚ (0x8281..): the letter's place from 0, or
// -1 for any other character.
int full_width_letter_place(std::uint8_t lead, std::uint8_t trail) {
    if (lead != 0x82) return -1;
    if (trail >= 0x60 && trail <= 0x79) return trail - 0x60;
    if (trail >= 0x81 && trail <= 0x9A) return trail - 0x81;
    return -1;
}

// The replacement of the table line that begins with `key` ("k:" or "kk:", NUL-terminated):
// a pointer to its first byte, with its length up to the LF, or null when there is no such
// line. Keys are compared at line starts only, so a key never matches inside a replacement.
const std::uint8_t* find_entry(const char* table, const std::uint8_t* key,
                               std::size_t& replacement_length) {
    const auto* line = reinterpret_cast<const std::uint8_t*>(table);
    while (*line != 0) {
        std::size_t matched = 0;
        while (key[matched] != 0 && line[matched] == key[matched])
            ++matched;
        const std::uint8_t* cursor = line + matched;
        while (*cursor != 0 && *cursor != '\n')
            ++cursor;
        if (key[matched] == 0) {
            replacement_length = static_cast<std::size_t>(cursor - (line + matched));
            return line + matched;
        }
        if (*cursor == 0) break;
        line = cursor + 1;
    }
    return nullptr;
}

// Rewrites the spelling at src, `length` bytes that stand for the full-width `kana` (a
// half-width spelling, a ヴ spelling), as the kana's line, and returns the byte after it, or
// null with re_error set. A kana without a line leaves the spelling as typed.
const std::uint8_t* rewrite_spelling(rewrite_output& out, const std::uint8_t* src,
                                     std::size_t length, unsigned kana, const char* table) {
    std::uint8_t key[4] = {static_cast<std::uint8_t>(kana >> 8),
                           static_cast<std::uint8_t>(kana & 0xFF), ':', 0};
    normalise_key(key);
    std::size_t replacement_length = 0;
    const std::uint8_t* replacement = find_entry(table, key, replacement_length);
    const bool written =
        replacement != nullptr ? out.put(replacement, replacement_length) : out.put(src, length);
    return written ? src + length : nullptr;
}

bool is_operator(std::uint8_t b) {
    return b == '*' || b == '+' || b == '?';
}

// Rewrites a ヴ spelling (vu_spelling) as the line of the kana it spells, so that ヴァ, う゛ぁ and
// ｳﾞｧ find what バ finds, and ヴ what ブ finds. An operator after the small vowel applies to the
// vowel as typed, so the vowel then stays a character of its own: ヴァ* is ヴ and any number of
// ァ.
const std::uint8_t* rewrite_vu(rewrite_output& out, const std::uint8_t* src,
                               const vu_spelling& spelling, const char* table) {
    const std::size_t with_vowel = spelling.vu_length + spelling.vowel_length;
    if (spelling.vowel_length != 0 && !is_operator(src[with_vowel]))
        return rewrite_spelling(out, src, with_vowel, spelling.with_vowel, table);
    return rewrite_spelling(out, src, spelling.vu_length, spelling.alone, table);
}

// Rewrites the character at src (not an escape, not a class) and returns the byte after it,
// or null with re_error set. A 0 byte has no table line and is copied as it is.
const std::uint8_t* rewrite_character(rewrite_output& out, const std::uint8_t* src,
                                      const std::uint8_t* end, const char* table) {
    const std::uint8_t b = src[0];
    if (b == 0) return out.put(b) ? src + 1 : nullptr;
    if (table == fuzzy_table) {
        const vu_spelling spelling = read_vu_spelling(src);
        if (spelling.vu_length != 0) return rewrite_vu(out, src, spelling, table);
    }
    std::uint8_t key[4] = {};
    std::size_t length = 1;
    if (is_lead_byte(b)) {
        // A lead byte at the very end is copied as it is; the compile reports it.
        if (src + 1 == end) return out.put(b) ? src + 1 : nullptr;
        length = 2;
        // Under -i a full-width letter matches its two full-width forms: the ASCII class of
        // its normalised key would not match the letter itself.
        const int place = full_width_letter_place(b, src[1]);
        if (table == case_table && place >= 0) {
            const std::uint8_t both_forms[] = {'[',
                                               0x82,
                                               static_cast<std::uint8_t>(0x60 + place),
                                               0x82,
                                               static_cast<std::uint8_t>(0x81 + place),
                                               ']'};
            return out.put(both_forms, sizeof both_forms) ? src + 2 : nullptr;
        }
        key[0] = b;
        key[1] = src[1];
        key[2] = ':';
        normalise_key(key);
    } else {
        std::size_t spelling_length = 0;
        const unsigned twin = table == fuzzy_table ? full_width_twin(src, spelling_length) : 0;
        if (twin != 0) return rewrite_spelling(out, src, spelling_length, twin, table);
        key[0] = (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
        key[1] = ':';
    }
    std::size_t replacement_length = 0;
    const std::uint8_t* replacement = find_entry(table, key, replacement_length);
    const bool written =
        replacement != nullptr ? out.put(replacement, replacement_length) : out.put(src, length);
    return written ? src + length : nullptr;
}

// Gives back one arena entry taken by expand_and_compile. When it was the only one the block
// goes too, as a release that brings the count to 0 does: a count of 0 means there is no
// block, and the next compile would otherwise allocate a second one.
void leave_arena(regex_engine& engine) {
    if (engine.arena.arena_users > 1) {
        --engine.arena.arena_users;
    } else {
        arena_release(engine, nullptr);
    }
}

}  // namespace

void normalise_key(std::uint8_t* key) {
    const unsigned code = (static_cast<unsigned>(key[0]) << 8) | key[1];
    const std::uint8_t trail = key[1];
    auto make_single = [key](unsigned ascii) {
        key[0] = static_cast<std::uint8_t>(ascii);
        key[1] = ':';
        key[2] = 0;
    };
    if (code >= 0x829F && code <= 0x82F1) {
        // Hiragana to the katakana at the same place; the katakana skip 0x837F, so from む on
        // the distance is one more.
        const unsigned katakana = code + (code < 0x82DE ? 0xA1 : 0xA2);
        key[0] = static_cast<std::uint8_t>(katakana >> 8);
        key[1] = static_cast<std::uint8_t>(katakana & 0xFF);
        key[2] = ':';
    } else if (code == 0x8140) {
        make_single(' ');  // ideographic space
    } else if (code >= 0x824F && code <= 0x8258) {
        make_single(trail - 0x4F + '0');  // full-width digit
    } else if (code >= 0x8260 && code <= 0x8279) {
        make_single(trail - 0x60 + 'A');  // full-width capital
    } else if (code >= 0x8281 && code <= 0x829A) {
        make_single(trail - 0x81 + 'A');  // full-width small letter
    }
}

std::uint8_t* rewrite_expression(regex_engine& engine, std::uint8_t* dst, std::uint8_t* dst_end,
                                 const std::uint8_t* src, const std::uint8_t* src_end,
                                 const char* table) {
    rewrite_output out{engine, dst, dst_end};
    while (src != src_end) {
        if (*src == '\\') {
            src = copy_escape(out, src, src_end);
        } else if (*src == '[') {
            src =
                table == case_table ? fold_class(out, src, src_end) : copy_class(out, src, src_end);
        } else {
            src = rewrite_character(out, src, src_end, table);
        }
        if (src == nullptr) return nullptr;
    }
    return out.put(0) ? out.pos : nullptr;
}

compiled_expr expand_and_compile(regex_engine& engine, std::string_view text, const char* table,
                                 compile_options options) {
    if (table == nullptr) return compile_for_search(engine, text, options);
    if (!enter_arena(engine)) return compiled_expr{};
    // The rewriting looks a few bytes ahead of a character (a ﾞ after a kana, a small vowel
    // after ヴ): a copy puts a 0 byte after the text for it to stop at.
    const std::string source(text);
    const auto* const source_start = reinterpret_cast<const std::uint8_t*>(source.c_str());

    compile_arena& arena = engine.arena;
    std::uint8_t* const rewritten = arena.arena_free;
    // arena_end is lowered to the byte below the parked text, so the text may fill all of the
    // free space but one byte: the compile then never sees an end below its start.
    std::uint8_t* const text_limit =
        arena.arena_end > arena.arena_free ? arena.arena_end - 1 : arena.arena_free;
    std::uint8_t* const after = rewrite_expression(engine, rewritten, text_limit, source_start,
                                                   source_start + source.size(), table);
    if (after == nullptr) {
        leave_arena(engine);
        return compiled_expr{};
    }

    // Park the text at the top, its NUL the last byte of the block, and keep the compile's
    // regions below it.
    const std::size_t length = static_cast<std::size_t>(after - rewritten);
    std::uint8_t* const full_end = arena.arena_end;
    std::uint8_t* const parked = full_end - length;
    std::memmove(parked, rewritten, length);
    arena.arena_end = parked - 1;

    // The rewritten text is the parked bytes before the NUL that ends them.
    compiled_expr record = compile_for_search(
        engine, std::string_view(reinterpret_cast<const char*>(parked), length - 1), options);

    arena.arena_end = full_end;
    leave_arena(engine);
    return record;
}

}  // namespace sjgrep
