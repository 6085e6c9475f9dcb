// The literal prefilter: where a required literal next occurs in a range of text. Every answer
// is a candidate only; the matcher decides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sjgrep {

struct literal_search {
    std::int16_t fold_case = 0;       // ASCII letters compare without regard to case (-i)
    std::int16_t skip_search_on = 0;  // block-mode scanner: skip search for 5..70-byte literals
    std::uint8_t skip_table[256] = {};
    char last_literal[80];  // literal the skip table was built for (folded under -i)

    literal_search();
};

// The earliest occurrence whose first byte lies in [text, text + length), or null. The
// literal's length plus one bytes behind the range must belong to the caller's buffer: they
// are overwritten during the search and restored before it returns.
const std::uint8_t* find_literal(literal_search& search, std::uint8_t* text, const char* literal,
                                 std::size_t length);

// The index of the byte of a literal that Shift-JIS text holds least often: the byte to look
// for first.
std::size_t rarest_byte_index(const char* literal, std::size_t length);

void build_skip_table(literal_search& search, const char* literal, std::size_t length);

}  // namespace sjgrep
