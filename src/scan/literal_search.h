// The literal prefilter: where a required literal next occurs in a range of text. Every answer
// is a candidate only; the matcher decides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sjgrep {

struct literal_search {
    bool fold_case = false;  // ASCII letters compare without regard to case (-i)
    // Set by the block-mode scanner for its block-wide ranges: a cut occurrence of a literal of
    // 5 to 70 bytes may be completed by the whole literal (find_literal).
    bool completes_cut_literals = false;
};

// A literal prepared for many searches with one literal_search: its length and the bytes the
// search looks for first, chosen under the search's fold_case.
struct literal_plan {
    const char* literal = nullptr;
    std::size_t length = 0;
    std::size_t rarest = 0;     // index of the byte Shift-JIS text holds least often
    std::size_t pair_low = 0;   // the two rarest bytes at different places, lower index first
    std::size_t pair_high = 0;  // (both 0 for a one-byte literal)
    bool folded = false;        // the fold_case it was chosen under
};

literal_plan plan_literal(const literal_search& search, const char* literal);

// The earliest occurrence of the plan's literal whose first byte lies in [text, text + length),
// or null; an empty literal is found at `text`, and an empty range holds nothing. An
// occurrence cut by the range's end counts where the literal, begun again right behind the
// range, would complete it: by its first byte alone, or, under fold_case and under
// completes_cut_literals for a literal of 5 to 70 bytes, by any number of its first bytes. Only the
// range is read, and nothing is written. A plan made under another fold_case is made again.
const std::uint8_t* find_literal(const literal_search& search, const std::uint8_t* text,
                                 const literal_plan& plan, std::size_t length);

// The index of the byte of a literal that Shift-JIS text holds least often: the byte to look
// for first.
std::size_t rarest_byte_index(const char* literal, std::size_t length);

}  // namespace sjgrep
