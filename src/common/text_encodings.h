// The encodings that the files of a Japanese tree come in, beside Shift-JIS: which one a file's
// first bytes show, and conversion of its text, one character at a time, to CP932 for the
// matcher and to UTF-8 (or back into the file's own encoding) for output.
//
// Every conversion to CP932 turns each character of the source into exactly one CP932
// character, and each byte that starts no character into one too, so that a place in the
// converted text is found in the source by counting characters (source_characters). LF, CR and
// the other ASCII characters keep their codes, so lines map one to one. A character that CP932
// cannot hold, and a byte that starts no character, become `placeholder`, a double-byte code
// that CP932 leaves unassigned: no character typed in any encoding converts to it, so only `.`
// and negated classes match it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sjgrep {

enum class text_encoding : std::uint8_t { sjis, utf8, eucjp, utf16le, utf16be };

// What --encoding asks for: one encoding for every input, or each input's own as its first
// block shows it (detect).
enum class encoding_choice : std::uint8_t { sjis, utf8, eucjp, utf16, detect };

inline constexpr std::uint8_t placeholder_lead = 0x85;
inline constexpr std::uint8_t placeholder_trail = 0x40;

// The name a user reads: "Shift-JIS", "UTF-8", "EUC-JP", "UTF-16LE", "UTF-16BE".
std::string_view encoding_name(text_encoding encoding);

// How an input's text is to be read: its encoding and the bytes of its byte-order mark, which
// are no part of its first line.
struct text_form {
    text_encoding encoding = text_encoding::sjis;
    std::size_t mark_length = 0;
};

// The form of an input whose first bytes are [data, data + size) under `choice`; `whole`: they
// are all of the input. A byte-order mark decides (UTF-8, UTF-16LE, UTF-16BE) under detect and
// utf16 (UTF-16 without one is little-endian), and is stripped under utf8. Otherwise, under
// detect, from the first 64 KiB: text with a NUL byte is Shift-JIS (a binary file); UTF-8 with
// characters beyond ASCII, at most one byte in four of them starting none, is UTF-8; valid
// EUC-JP with characters beyond ASCII, which is no plausible Shift-JIS, is EUC-JP; anything
// else is Shift-JIS.
text_form classify_text(encoding_choice choice, const std::uint8_t* data, std::size_t size,
                        bool whole);

// The length of the character of `encoding` at `at` (before `end`): 1 for a byte that starts
// none (in UTF-16, an odd last byte).
std::size_t character_length(text_encoding encoding, const std::uint8_t* at,
                             const std::uint8_t* end);

// The source position `count` characters of `encoding` on from `from`.
const std::uint8_t* source_characters(text_encoding encoding, const std::uint8_t* from,
                                      const std::uint8_t* end, std::size_t count);

// The number of CP932 characters in [from, to) of converted text (which is always well formed).
std::size_t converted_characters(const std::uint8_t* from, const std::uint8_t* to);

// Whether converted text holds the placeholder: a character of the source that CP932 lacks.
bool holds_placeholder(const std::uint8_t* from, const std::uint8_t* to);

// Converts [from, to) of `encoding` to CP932 at `out`, which has room for twice as many bytes;
// returns the end of what was written.
std::uint8_t* convert_to_cp932(text_encoding encoding, const std::uint8_t* from,
                               const std::uint8_t* to, std::uint8_t* out);

// The bytes of the LF of `encoding` at [at, at + lf_width) when `at` holds one, for walks over
// the lines of a source: in UTF-16 LF is one code unit of two bytes.
std::size_t line_feed_width(text_encoding encoding);
// The end of the last complete line of [from, to): behind its LF, or `from` when none ends
// there. In UTF-16 code units are counted from `from`.
const std::uint8_t* after_last_source_line(text_encoding encoding, const std::uint8_t* from,
                                           const std::uint8_t* to);
// The end of the line that starts at `from`: behind its LF, or `to` when it has none.
const std::uint8_t* end_of_source_line(text_encoding encoding, const std::uint8_t* from,
                                       const std::uint8_t* to);

// Text of `encoding` as UTF-8, appended to `out`; a character that Unicode has no code for
// here (a byte that starts none, a JIS X 0212 character of EUC-JP) becomes U+FFFD.
void append_as_utf8(text_encoding encoding, std::string_view text, std::string& out);

// CP932 text (a replacement of -s) in `encoding`, appended to `out`; a character that the
// encoding cannot hold becomes '?'.
void append_cp932_as(text_encoding encoding, std::string_view text, std::string& out);

}  // namespace sjgrep
