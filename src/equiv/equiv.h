// Case-insensitive and fuzzy search by rewriting: each character of an expression that has an
// entry in an equivalence table is replaced by that entry's fragment before compilation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "regex/compile.h"
#include "regex/engine.h"
#include "regex/record.h"

namespace sjgrep {

// Constant Shift-JIS tables of lines "key:replacement\n", NUL-terminated.
extern const char* const case_table;   // -i
extern const char* const fuzzy_table;  // -z, -Z

// Compiles a text for searching (compile_for_search): with a null table the text itself,
// otherwise the text rewritten through the table into the arena. A 0 byte in the text is a
// character, which no table line rewrites. Null record with re_error on failure.
compiled_expr expand_and_compile(regex_engine& engine, std::string_view text, const char* table,
                                 compile_options options = {});

// Rewrites the text [src, src_end), after which a 0 byte must stand, into dst (at most
// dst_end - dst bytes) and ends it with a NUL. Returns the byte after that NUL, or null with
// re_error set (-6, -12, -9 when it does not fit).
std::uint8_t* rewrite_expression(regex_engine& engine, std::uint8_t* dst, std::uint8_t* dst_end,
                                 const std::uint8_t* src, const std::uint8_t* src_end,
                                 const char* table);

// Rewrites a double-byte lookup key "b1 b2 : NUL" in place (hiragana to katakana, full-width
// digits and letters and the ideographic space to ASCII).
void normalise_key(std::uint8_t* key);

// The full-width character that the half-width spelling at `text` (NUL-terminated) stands for,
// as its two-byte code, with the spelling's length (1 or 2) in `length`: a half-width katakana
// or punctuation mark, joined with a ﾞ or ﾟ after it when the two spell one kana (ｶﾞ is ガ, ﾊﾟ
// is パ, ｳﾞ is ヴ). 0, with length 0, for any other byte, and for a ﾞ or ﾟ that stands alone.
unsigned full_width_twin(const std::uint8_t* text, std::size_t& length);

// A ヴ spelling: ヴ, う゛ (う and the full-width voiced mark) or ｳﾞ, and the small vowel after it,
// in any of its forms (ァ, ぁ or ｧ, and the like), with which it spells a kana of the voiced
// ha-row. The line of that kana lists the spelling: ヴァ spells バ, う゛ぃ ビ, ｳﾞｪ ベ, and ヴ
// alone ブ.
struct vu_spelling {
    std::size_t vu_length = 0;     // bytes of the ヴ; 0 when the text holds no ヴ spelling
    std::size_t vowel_length = 0;  // bytes of the small vowel after it; 0 for none
    unsigned with_vowel = 0;       // the kana that ヴ and the vowel spell, as its two-byte code
    unsigned alone = 0;            // the kana that ヴ alone spells (ブ)
};

// The ヴ spelling at `text` (NUL-terminated).
vu_spelling read_vu_spelling(const std::uint8_t* text);

}  // namespace sjgrep
