// Test support: compiling an expression as the driver does and running re_match over a line
// held the way the scanners hold it (a non-word byte before the line start, a 0 byte after
// its end).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "equiv/word_table.h"
#include "regex/compile.h"
#include "regex/engine.h"
#include "regex/match.h"
#include "regex/reference_matcher.h"

namespace sjgrep::test {

struct match_outcome {
    int result = 0;
    std::ptrdiff_t position = -1;  // offset from the line start; -1 when re_match gave null
    std::size_t length = 0;
    int re_error = 0;
};

// Bytes as printable text: other bytes, and the backslash, as \xNN.
inline std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

// Compiles as the driver does: word table first, then the compile for searching.
inline compiled_expr compile_for_match(regex_engine& engine, const std::string& expression,
                                       compile_options options = {}) {
    build_word_table(engine.word_table);
    return compile_for_search(engine, expression, options);
}

// A line with its guard byte in front and its 0 byte behind.
class held_line {
  public:
    explicit held_line(const std::string& text) : bytes_(text.size() + 2, 0) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes_[i + 1] = static_cast<std::uint8_t>(text[i]);
        }
    }
    const std::uint8_t* start() const { return bytes_.data() + 1; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Compiles a generated expression for the differential tests. The only refusal the generator's
// forms can meet is a state of more than eight entries; the caller skips such an expression.
inline compiled_expr compile_generated(regex_engine& engine, const std::string& pattern,
                                       bool word_mode) {
    compiled_expr record = compile_for_match(engine, pattern, {word_mode});
    if (!record) {
        EXPECT_EQ(engine.re_error, RE_LIMIT) << "pattern " << visible(pattern);
    }
    return record;
}

// `known_boundary`: the offset of a place the call is told starts a character (-1: none).
inline match_outcome run_match(regex_engine& engine, compiled_expr record, const std::string& text,
                               std::size_t search_offset = 0, match_options options = {},
                               std::ptrdiff_t known_boundary = -1) {
    held_line line(text);
    if (known_boundary >= 0) options.known_boundary = line.start() + known_boundary;
    const std::uint8_t* pos = nullptr;
    std::size_t len = 99;
    match_outcome out;
    out.result = re_match(engine, record, line.start() + search_offset, line.start(),
                          line.start() + text.size(), &pos, &len, options);
    out.position = pos == nullptr ? -1 : pos - line.start();
    out.length = len;
    out.re_error = engine.re_error;
    return out;
}

// The reference's answer: the same result and start, and with longest_match on its longest
// length, off one of its lengths. Fatal on a difference.
inline void assert_reference_answer(const match_outcome& got, const ref_result& want,
                                    bool longest) {
    ASSERT_EQ(got.result, want.found ? 1 : 0);
    if (!want.found) return;
    ASSERT_EQ(got.position, static_cast<std::ptrdiff_t>(want.position));
    if (longest) {
        ASSERT_EQ(got.length, want.lengths.back());
    } else {
        ASSERT_NE(std::find(want.lengths.begin(), want.lengths.end(), got.length),
                  want.lengths.end())
            << "length " << got.length;
    }
}

}  // namespace sjgrep::test
