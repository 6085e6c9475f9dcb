// Classification and conversion of the encodings of text_encodings.h.
//
// Unicode to CP932 goes through a table of the Basic Multilingual Plane, made on first use from
// the platform's own CP932-to-UTF-8 conversion (encoding.h), so that a character converts here
// as the expressions typed under -u do; EUC-JP to CP932 is the arithmetic between the two
// layouts of JIS X 0208, and needs no table.
#include "common/text_encodings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "common/bytes.h"
#include "common/cp932_forms.h"
#include "common/encoding.h"
#include "common/sjis.h"
#include "common/utf8.h"

namespace sjgrep {
namespace {

constexpr char32_t no_character = 0xFFFFFFFF;
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One character of the source: its length in bytes and its code point (no_character for a
// byte that starts none).
struct decoded {
    std::size_t length;
    char32_t code;
};

decoded decode_utf8(const std::uint8_t* at, const std::uint8_t* end) {
    const std::size_t length = utf8_sequence_length(
        std::string_view(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at)));
    if (length == 0) return {1, no_character};
    if (length == 1) return {1, at[0]};
    char32_t code = at[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (at[i] & 0x3F);
    return {length, code};
}

char32_t code_unit(const std::uint8_t* at, bool little_endian) {
    return little_endian ? at[0] | (at[1] << 8) : (at[0] << 8) | at[1];
}

decoded decode_utf16(const std::uint8_t* at, const std::uint8_t* end, bool little_endian) {
    if (end - at < 2) return {1, no_character};
    const char32_t first = code_unit(at, little_endian);
    if (first < 0xD800 || first >= 0xE000) return {2, first};
    if (first >= 0xDC00 || end - at < 4) return {2, no_character};
    const char32_t second = code_unit(at + 2, little_endian);
    if (second < 0xDC00 || second >= 0xE000) return {2, no_character};
    return {4, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)};
}

decoded decode(text_encoding encoding, const std::uint8_t* at, const std::uint8_t* end) {
    return encoding == text_encoding::utf8
               ? decode_utf8(at, end)
               : decode_utf16(at, end, encoding == text_encoding::utf16le);
}

bool is_euc_byte(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xFE;
}

// The CP932 code of the JIS X 0208 character of EUC-JP bytes `first` and `second` (both of
// 0xA1 to 0xFE): rows 0x21 to 0x74 at their Shift-JIS codes, and the rows for users' own
// characters, 0x75 to 0x7E, in CP932's user area from 0xF0 on.
std::uint16_t euc_pair_code(unsigned first, unsigned second) {
    const unsigned row = first - 0x80u, cell = second - 0x80u;
    const unsigned lead =
        row >= 0x75 ? 0xF0 + ((row - 0x75) >> 1) : ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    const unsigned trail = row & 1 ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    return static_cast<std::uint16_t>((lead << 8) | trail);
}

// One character of EUC-JP: its length, and its CP932 code (0 for one that CP932 has no code
// for, or a byte that starts none).
struct euc_character {
    std::size_t length;
    std::uint16_t code;
};

euc_character decode_euc(const std::uint8_t* at, const std::uint8_t* end) {
    const std::uint8_t b = at[0];
    if (b < 0x80) return {1, b};
    const std::ptrdiff_t left = end - at;
    if (b == 0x8E) {
        if (left >= 2 && at[1] >= 0xA1 && at[1] <= 0xDF) return {2, at[1]};
        return {1, 0};
    }
    if (b == 0x8F) {
        // JIS X 0212, which CP932 does not hold.
        if (left >= 3 && is_euc_byte(at[1]) && is_euc_byte(at[2])) return {3, 0};
        return {1, 0};
    }
    if (!is_euc_byte(b) || left < 2 || !is_euc_byte(at[1])) return {1, 0};
    return {2, euc_pair_code(b, at[1])};
}

// The EUC-JP bytes of a CP932 character, appended; false for one that EUC-JP has no code for.
bool append_as_euc(std::uint16_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
        return true;
    }
    if (code >= 0xA1 && code <= 0xDF) {
        out.push_back('\x8E');
        out.push_back(static_cast<char>(code));
        return true;
    }
    const unsigned lead = code >> 8, trail = code & 0xFF;
    if (code <= 0xFF || !is_trail_byte(static_cast<std::uint8_t>(trail))) return false;
    unsigned row;
    if (lead >= 0x81 && lead <= 0x9F) {
        row = 0x21 + (lead - 0x81) * 2;
    } else if (lead >= 0xE0 && lead <= 0xEA) {
        row = 0x5F + (lead - 0xE0) * 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        row = 0x75 + (lead - 0xF0) * 2;
    } else {
        return false;
    }
    unsigned cell;
    if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x7E;
    } else {
        cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    out.push_back(static_cast<char>(row + 0x80));
    out.push_back(static_cast<char>(cell + 0x80));
    return true;
}

// The CP932 codes of the Basic Multilingual Plane, 0 where CP932 has none.
using cp932_table = std::array<std::uint16_t, 0x10000>;

// Each code of CP932 decoded by the platform, one to a line: where CP932 holds a character
// under two codes (NEC's selection of IBM's characters, and IBM's own), the first code met is
// the one kept, so the selection at 0xED and 0xEE comes last, as in the system's own table.
std::unique_ptr<cp932_table> make_cp932_table() {
    std::vector<std::uint16_t> codes;
    for (unsigned b = 0xA1; b <= 0xDF; ++b)
        codes.push_back(static_cast<std::uint16_t>(b));
    const auto add_lead = [&codes](unsigned lead) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (is_trail_byte(static_cast<std::uint8_t>(trail)))
                codes.push_back(static_cast<std::uint16_t>((lead << 8) | trail));
        }
    };
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (is_lead_byte(static_cast<std::uint8_t>(lead)) && lead != 0xED && lead != 0xEE)
            add_lead(lead);
    }
    add_lead(0xED);
    add_lead(0xEE);
    std::string list;
    for (const std::uint16_t code : codes) {
        if (code > 0xFF) list.push_back(static_cast<char>(code >> 8));
        list.push_back(static_cast<char>(code & 0xFF));
        list.push_back('\n');
    }
    std::string utf8;
    append_cp932_as_utf8(list, utf8);
    auto table = std::make_unique<cp932_table>();
    table->fill(0);
    const auto* at = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto* const end = at + utf8.size();
    for (const std::uint16_t code : codes) {
        const auto* line_feed = static_cast<const std::uint8_t*>(
            std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (line_feed == nullptr) break;
        const decoded character = decode_utf8(at, line_feed);
        // A code that the platform holds no character for gives U+FFFD and its bytes again.
        if (at + character.length == line_feed && character.code < 0x10000 &&
            character.code != 0xFFFD && (*table)[character.code] == 0)
            (*table)[character.code] = code;
        at = line_feed + 1;
    }
    for (const cp932_other_form& form : cp932_other_forms) {
        if ((*table)[form.code_point] == 0) (*table)[form.code_point] = form.code;
    }
    return table;
}

const cp932_table& cp932_codes() {
    static std::once_flag made;
    static std::unique_ptr<cp932_table> table;
    std::call_once(made, [] { table = make_cp932_table(); });
    return *table;
}

std::uint16_t cp932_code_of(const cp932_table& table, char32_t code) {
    if (code < 0x80) return static_cast<std::uint16_t>(code);
    if (code > 0xFFFF) return 0;
    return table[code];
}

// A character's CP932 code at `out` (the placeholder for 0, which ASCII's NUL never reaches).
std::uint8_t* put_code(std::uint16_t code, bool held, std::uint8_t* out) {
    if (!held) {
        *out++ = placeholder_lead;
        *out++ = placeholder_trail;
    } else if (code > 0xFF) {
        *out++ = static_cast<std::uint8_t>(code >> 8);
        *out++ = static_cast<std::uint8_t>(code & 0xFF);
    } else {
        *out++ = static_cast<std::uint8_t>(code);
    }
    return out;
}

void append_utf8_code(char32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void append_utf16_unit(char32_t unit, bool little_endian, std::string& out) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out.push_back(little_endian ? low : high);
    out.push_back(little_endian ? high : low);
}

// The decision needs no more than this many characters beyond ASCII of one reading.
constexpr std::size_t enough_characters = 256;

// The first byte of [from, to) beyond ASCII, or `to`; eight bytes at a time.
const std::uint8_t* skip_ascii(const std::uint8_t* from, const std::uint8_t* to) {
    while (to - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        if ((word & 0x8080808080808080u) != 0) break;
        from += 8;
    }
    while (from < to && *from < 0x80)
        ++from;
    return from;
}

// Whether the text read as UTF-8 has characters beyond ASCII, at most one byte in four of them
// starting none. A character cut by the end of the bytes looked at counts as valid unless they
// are the whole input. The walk ends once the answer cannot change much: text in another
// encoding breaks in its first few characters.
bool reads_as_utf8(const std::uint8_t* from, const std::uint8_t* to, bool whole) {
    std::size_t characters = 0, broken = 0;
    for (const std::uint8_t* at = skip_ascii(from, to); at < to; at = skip_ascii(at, to)) {
        const decoded c = decode_utf8(at, to);
        if (c.code != no_character) {
            ++characters;
            at += c.length;
        } else if (!whole && to - at < 4 && (*at & 0xC0) == 0xC0) {
            break;
        } else {
            ++broken;
            ++at;
        }
        if (broken >= 16 && broken * 4 > characters) return false;
        if (characters >= enough_characters) break;
    }
    return characters > 0 && broken * 4 <= characters;
}

// Whether the text is valid EUC-JP with characters beyond ASCII. Such text is no plausible
// Shift-JIS: it has no byte of 0x81 to 0x9F (but 0x8E and 0x8F, which lead other sets), where
// Shift-JIS has the lead bytes of its kana, its punctuation and its common kanji.
bool reads_as_euc(const std::uint8_t* from, const std::uint8_t* to, bool whole) {
    std::size_t characters = 0;
    for (const std::uint8_t* at = skip_ascii(from, to); at < to; at = skip_ascii(at, to)) {
        const euc_character c = decode_euc(at, to);
        if (c.length == 1) return !whole && to - at < 3 && characters > 0;
        at += c.length;
        if (++characters >= enough_characters) break;
    }
    return characters > 0;
}

std::size_t utf8_mark(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
}

// The UTF-16 form a byte-order mark gives, with the mark's length 2; none without one.
text_form utf16_mark(const std::uint8_t* data, std::size_t size) {
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return {text_encoding::utf16le, 2};
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return {text_encoding::utf16be, 2};
    return {text_encoding::sjis, 0};
}

text_form detect(const std::uint8_t* data, std::size_t size, bool whole) {
    if (const std::size_t mark = utf8_mark(data, size)) return {text_encoding::utf8, mark};
    if (const text_form utf16 = utf16_mark(data, size); utf16.mark_length != 0) return utf16;
    // Most files are Shift-JIS, which both readings reject in their first characters; the
    // probe for a NUL byte is left for the others.
    text_encoding encoding = text_encoding::sjis;
    if (reads_as_utf8(data, data + size, whole)) {
        encoding = text_encoding::utf8;
    } else if (reads_as_euc(data, data + size, whole)) {
        encoding = text_encoding::eucjp;
    }
    if (encoding != text_encoding::sjis && std::memchr(data, 0, size) != nullptr) return {};
    return {encoding, 0};
}

}  // namespace

std::string_view encoding_name(text_encoding encoding) {
    switch (encoding) {
        case text_encoding::sjis:
            return "Shift-JIS";
        case text_encoding::utf8:
            return "UTF-8";
        case text_encoding::eucjp:
            return "EUC-JP";
        case text_encoding::utf16le:
            return "UTF-16LE";
        case text_encoding::utf16be:
            return "UTF-16BE";
    }
    return "Shift-JIS";
}

text_form classify_text(encoding_choice choice, const std::uint8_t* data, std::size_t size,
                        bool whole) {
    switch (choice) {
        case encoding_choice::sjis:
            return {};
        case encoding_choice::utf8:
            return {text_encoding::utf8, utf8_mark(data, size)};
        case encoding_choice::eucjp:
            return {text_encoding::eucjp, 0};
        case encoding_choice::utf16: {
            const text_form marked = utf16_mark(data, size);
            return marked.mark_length != 0 ? marked : text_form{text_encoding::utf16le, 0};
        }
        case encoding_choice::detect:
            break;
    }
    return detect(data, std::min(size, std::size_t{64 * 1024}), whole && size <= 64 * 1024);
}

std::size_t character_length(text_encoding encoding, const std::uint8_t* at,
                             const std::uint8_t* end) {
    switch (encoding) {
        case text_encoding::sjis:
            return is_lead_byte(at[0]) && end - at >= 2 && is_trail_byte(at[1]) ? 2 : 1;
        case text_encoding::eucjp:
            return decode_euc(at, end).length;
        case text_encoding::utf8:
            return at[0] < 0x80 ? 1 : decode_utf8(at, end).length;
        case text_encoding::utf16le:
        case text_encoding::utf16be:
            return decode(encoding, at, end).length;
    }
    return 1;
}

const std::uint8_t* source_characters(text_encoding encoding, const std::uint8_t* from,
                                      const std::uint8_t* end, std::size_t count) {
    for (; count > 0 && from < end; --count)
        from += character_length(encoding, from, end);
    return std::min(from, end);
}

std::size_t converted_characters(const std::uint8_t* from, const std::uint8_t* to) {
    std::size_t count = 0;
    for (; from < to; ++count)
        from += is_lead_byte(*from) ? 2 : 1;
    return count;
}

bool holds_placeholder(const std::uint8_t* from, const std::uint8_t* to) {
    for (; from < to; from += is_lead_byte(*from) ? 2 : 1) {
        if (from[0] == placeholder_lead && to - from >= 2 && from[1] == placeholder_trail)
            return true;
    }
    return false;
}

namespace {

// Copies the ASCII bytes at the start of [from, to), eight at a time where it can; both move on.
void copy_ascii(const std::uint8_t*& from, const std::uint8_t* to, std::uint8_t*& out) {
    while (to - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        if ((word & 0x8080808080808080u) != 0) break;
        std::memcpy(out, &word, 8);
        from += 8;
        out += 8;
    }
    while (from < to && *from < 0x80)
        *out++ = *from++;
}

std::uint8_t* convert_euc(const std::uint8_t* from, const std::uint8_t* to, std::uint8_t* out) {
    while (from < to) {
        const std::uint8_t b = *from;
        if (b < 0x80) {
            copy_ascii(from, to, out);
        } else if (is_euc_byte(b) && to - from >= 2 && is_euc_byte(from[1])) {
            const std::uint16_t code = euc_pair_code(b, from[1]);
            *out++ = static_cast<std::uint8_t>(code >> 8);
            *out++ = static_cast<std::uint8_t>(code & 0xFF);
            from += 2;
        } else {
            const euc_character c = decode_euc(from, to);
            out = put_code(c.code, c.code != 0, out);
            from += c.length;
        }
    }
    return out;
}

// Most Japanese text is characters of three bytes whose second byte may be any continuation
// byte (leads 0xE1 to 0xEF but 0xED): those take the short way.
std::uint8_t* convert_utf8(const std::uint8_t* from, const std::uint8_t* to, std::uint8_t* out) {
    const cp932_table& table = cp932_codes();
    while (from < to) {
        const std::uint8_t b = *from;
        if (b < 0x80) {
            copy_ascii(from, to, out);
            continue;
        }
        if (b >= 0xE1 && b != 0xED && b <= 0xEF && to - from >= 3 && (from[1] & 0xC0) == 0x80 &&
            (from[2] & 0xC0) == 0x80) {
            const std::uint16_t code =
                table[((b & 0x0F) << 12) | ((from[1] & 0x3F) << 6) | (from[2] & 0x3F)];
            out = put_code(code, code != 0, out);
            from += 3;
            continue;
        }
        const decoded c = decode_utf8(from, to);
        const std::uint16_t code = c.code == no_character ? 0 : cp932_code_of(table, c.code);
        out = put_code(code, code != 0, out);
        from += c.length;
    }
    return out;
}

std::uint8_t* convert_utf16(text_encoding encoding, const std::uint8_t* from,
                            const std::uint8_t* to, std::uint8_t* out) {
    const cp932_table& table = cp932_codes();
    while (from < to) {
        const decoded c = decode(encoding, from, to);
        const std::uint16_t code = c.code == no_character ? 0 : cp932_code_of(table, c.code);
        out = put_code(code, code != 0 || c.code == 0, out);
        from += c.length;
    }
    return out;
}

}  // namespace

std::uint8_t* convert_to_cp932(text_encoding encoding, const std::uint8_t* from,
                               const std::uint8_t* to, std::uint8_t* out) {
    switch (encoding) {
        case text_encoding::sjis:
            std::memcpy(out, from, static_cast<std::size_t>(to - from));
            return out + (to - from);
        case text_encoding::eucjp:
            return convert_euc(from, to, out);
        case text_encoding::utf8:
            return convert_utf8(from, to, out);
        case text_encoding::utf16le:
        case text_encoding::utf16be:
            return convert_utf16(encoding, from, to, out);
    }
    return out;
}

std::size_t line_feed_width(text_encoding encoding) {
    return encoding == text_encoding::utf16le || encoding == text_encoding::utf16be ? 2 : 1;
}

const std::uint8_t* after_last_source_line(text_encoding encoding, const std::uint8_t* from,
                                           const std::uint8_t* to) {
    if (line_feed_width(encoding) == 1) {
        const void* lf = find_last_byte(from, '\n', static_cast<std::size_t>(to - from));
        return lf ? static_cast<const std::uint8_t*>(lf) + 1 : from;
    }
    const bool little_endian = encoding == text_encoding::utf16le;
    const std::uint8_t* after = from;
    for (const std::uint8_t* at = from; to - at >= 2; at += 2) {
        if (code_unit(at, little_endian) == '\n') after = at + 2;
    }
    return after;
}

const std::uint8_t* end_of_source_line(text_encoding encoding, const std::uint8_t* from,
                                       const std::uint8_t* to) {
    if (line_feed_width(encoding) == 1) {
        const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(to - from));
        return lf ? static_cast<const std::uint8_t*>(lf) + 1 : to;
    }
    const bool little_endian = encoding == text_encoding::utf16le;
    for (const std::uint8_t* at = from; to - at >= 2; at += 2) {
        if (code_unit(at, little_endian) == '\n') return at + 2;
    }
    return to;
}

void append_as_utf8(text_encoding encoding, std::string_view text, std::string& out) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const to = from + text.size();
    switch (encoding) {
        case text_encoding::sjis:
            append_cp932_as_utf8(text, out);
            return;
        case text_encoding::eucjp: {
            std::string run;
            while (from < to) {
                const euc_character c = decode_euc(from, to);
                if (c.code == 0 && *from != 0) {
                    append_cp932_as_utf8(run, out);
                    run.clear();
                    out.append(replacement_character);
                } else {
                    if (c.code > 0xFF) run.push_back(static_cast<char>(c.code >> 8));
                    run.push_back(static_cast<char>(c.code & 0xFF));
                }
                from += c.length;
            }
            append_cp932_as_utf8(run, out);
            return;
        }
        case text_encoding::utf8:
        case text_encoding::utf16le:
        case text_encoding::utf16be:
            while (from < to) {
                const decoded c = encoding == text_encoding::utf8 && *from < 0x80
                                      ? decoded{1, *from}
                                      : decode(encoding, from, to);
                if (c.code == no_character) {
                    out.append(replacement_character);
                } else if (encoding == text_encoding::utf8) {
                    out.append(reinterpret_cast<const char*>(from), c.length);
                } else {
                    append_utf8_code(c.code, out);
                }
                from += c.length;
            }
            return;
    }
}

void append_cp932_as(text_encoding encoding, std::string_view text, std::string& out) {
    switch (encoding) {
        case text_encoding::sjis:
            out.append(text);
            return;
        case text_encoding::utf8:
            append_cp932_as_utf8(text, out);
            return;
        case text_encoding::eucjp: {
            const auto* at = reinterpret_cast<const std::uint8_t*>(text.data());
            const auto* const end = at + text.size();
            while (at < end) {
                const std::size_t length = character_length(text_encoding::sjis, at, end);
                const std::uint16_t code =
                    length == 2 ? static_cast<std::uint16_t>((at[0] << 8) | at[1]) : at[0];
                if (!append_as_euc(code, out)) out.push_back('?');
                at += length;
            }
            return;
        }
        case text_encoding::utf16le:
        case text_encoding::utf16be: {
            std::string utf8;
            append_cp932_as_utf8(text, utf8);
            const bool little_endian = encoding == text_encoding::utf16le;
            const auto* at = reinterpret_cast<const std::uint8_t*>(utf8.data());
            const auto* const end = at + utf8.size();
            while (at < end) {
                const decoded c = decode_utf8(at, end);
                if (c.code >= 0x10000 && c.code != no_character) {
                    append_utf16_unit(0xD800 + ((c.code - 0x10000) >> 10), little_endian, out);
                    append_utf16_unit(0xDC00 + ((c.code - 0x10000) & 0x3FF), little_endian, out);
                } else {
                    append_utf16_unit(c.code == no_character ? '?' : c.code, little_endian, out);
                }
                at += c.length;
            }
            return;
        }
    }
}

}  // namespace sjgrep
