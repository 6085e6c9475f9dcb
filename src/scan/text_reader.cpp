// The reader of text_reader.h: classification from the first block, and conversion of the
// complete lines of each block of the source.
#include "scan/text_reader.h"

#include <algorithm>
#include <cstring>

#include "common/cp932_forms.h"
#include "common/encoding.h"
#include "common/io.h"
#include "common/sjis.h"
#include "scan/request.h"

namespace sjgrep {
namespace {

// Whether the character of one code unit at `at` (one byte, or two in UTF-16) is `value`.
bool unit_is(text_encoding encoding, const std::uint8_t* at, std::uint8_t value) {
    switch (encoding) {
        case text_encoding::utf16le:
            return at[0] == value && at[1] == 0;
        case text_encoding::utf16be:
            return at[0] == 0 && at[1] == value;
        default:
            return at[0] == value;
    }
}

// Writes the ASCII character `value` as one code unit of `encoding`; returns the end.
std::uint8_t* put_unit(text_encoding encoding, std::uint8_t* at, std::uint8_t value) {
    switch (encoding) {
        case text_encoding::utf16le:
            *at++ = value;
            *at++ = 0;
            return at;
        case text_encoding::utf16be:
            *at++ = 0;
            *at++ = value;
            return at;
        default:
            *at++ = value;
            return at;
    }
}

constexpr std::uint8_t ctrl_z = 0x1A;

// Whether each character of a CP932 literal is one that text in another encoding converts to
// from one character alone: whole, held by CP932, and none of the codes that other forms of
// characters convert to as well (cp932_forms.h).
bool converts_from_one_character(std::string_view literal) {
    std::string utf8;
    append_cp932_as_utf8(literal, utf8);
    if (utf8.find("\xEF\xBF\xBD") != std::string::npos) return false;
    for (std::size_t at = 0; at < literal.size();) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(literal.data()) + at;
        const std::size_t length =
            character_length(text_encoding::sjis, bytes, bytes + literal.size() - at);
        const unsigned code = length == 2 ? (bytes[0] << 8) | bytes[1] : bytes[0];
        for (const cp932_other_form& form : cp932_other_forms) {
            if (form.code == code) return false;
        }
        at += length;
    }
    return true;
}

// The source is read whole, from its start: its first block is classified before any of it is
// searched. UTF-16 text holds NUL bytes, so the reader probes for binary inputs itself, once it
// knows the form.
// The parts of a file searched side by side (read from an offset) are Shift-JIS: they are cut
// only from a file whose first block shows it.
encoding_choice choice_of(const input_part& part, encoding_choice choice) {
    return part.offset == input_part::at_position ? choice : encoding_choice::sjis;
}

input_part source_part(const input_part& part, encoding_choice choice) {
    input_part source = part;
    if (choice != encoding_choice::sjis) source.skip_binary = false;
    return source;
}

}  // namespace

void plan_source_needles(scan_request& request, bool exact) {
    request.in_source = source_needles{};
    const bool reports_unselected = request.invert || request.report_passed ||
                                    request.context_before != 0 || request.context_after != 0 ||
                                    request.number_lines;
    if (request.encoding == encoding_choice::sjis || !exact || reports_unselected) return;
    source_needles needles;
    // A line is selected when the first expression or one OR-joined to it matches.
    for (std::size_t i = 0; i < request.chain.size(); ++i) {
        const chain_entry& entry = request.chain[i];
        if (i > 0 && entry.and_joined) continue;
        if (entry.literals.empty()) return;
        for (const std::string& literal : entry.literals) {
            if (!converts_from_one_character(literal)) return;
            append_cp932_as_utf8(literal, needles.utf8.emplace_back());
            append_cp932_as(text_encoding::eucjp, literal, needles.eucjp.emplace_back());
        }
    }
    request.in_source = std::move(needles);
}

void converted_lines::start_block(const std::uint8_t* converted, const std::uint8_t* source) {
    converted_begin = converted_at_ = converted;
    source_begin = source_at_ = source;
}

const std::uint8_t* converted_lines::source_of(const std::uint8_t* converted_start) {
    if (converted_start == converted_end) return source_end;
    if (converted_start < converted_at_) {
        converted_at_ = converted_begin;
        source_at_ = source_begin;
    }
    while (converted_at_ < converted_start) {
        const void* lf = std::memchr(converted_at_, '\n',
                                     static_cast<std::size_t>(converted_start - converted_at_));
        if (lf == nullptr) break;
        converted_at_ = static_cast<const std::uint8_t*>(lf) + 1;
        source_at_ = end_of_source_line(form.encoding, source_at_, source_end);
    }
    return source_at_;
}

text_reader::text_reader(int handle, byte_storage& storage, const input_part& part,
                         const input_mapping& mapping, encoding_choice choice,
                         const source_needles& needles, conversion_buffers& buffers)
    : source_(handle, storage, source_part(part, choice_of(part, choice)), mapping,
              choice_of(part, choice) == encoding_choice::sjis ? input_end_rules::apply
                                                               : input_end_rules::deferred),
      choice_(choice_of(part, choice)),
      skip_binary_(part.skip_binary),
      needles_(needles),
      buffers_(buffers),
      classified_(choice_ == encoding_choice::sjis) {
    buffers_.lines = converted_lines{};
}

bool text_reader::fill(const std::uint8_t* keep_from) {
    if (!classified_) return first_fill();
    if (converting_) {
        if (ended_ || !source_.fill(unconverted_)) return false;
        unconverted_ = source_.begin();
        return convert_source();
    }
    bool got = source_.fill(keep_from);
    if (got && choice_ != encoding_choice::sjis && source_.ended()) got = source_.apply_end_rules();
    return got;
}

bool text_reader::first_fill() {
    const bool got = source_.fill(source_.begin());
    classified_ = true;
    converted_lines& lines = buffers_.lines;
    lines.form = classify_text(choice_, source_.begin(), source_.length(), source_.ended());
    if (!got) return false;
    const bool utf16 = line_feed_width(encoding()) == 2;
    const std::size_t probed = std::min(source_.length(), binary_probe_size);
    if (skip_binary_ && !utf16 && std::memchr(source_.begin(), '\0', probed) != nullptr) {
        binary_ = true;
        return false;
    }
    if (encoding() == text_encoding::sjis) return !source_.ended() || source_.apply_end_rules();
    // The blocks of a mapped file end at a line-feed byte, which in UTF-16 may be half of a code
    // unit: the rest of the file is read, in blocks that end anywhere.
    source_.read_rest();
    converting_ = true;
    unconverted_ = source_.begin() + std::min(lines.form.mark_length, source_.length());
    return convert_source();
}

bool text_reader::convert_source() {
    for (;;) {
        const bool last = source_.ended();
        const std::uint8_t* const to =
            last ? finish_source()
                 : after_last_source_line(encoding(), unconverted_, source_.end());
        if (to > unconverted_ && passed_over(unconverted_, to)) {
            note_line_end(unconverted_, to);
            unconverted_ = to;
        } else if (to > unconverted_) {
            convert_lines(unconverted_, to);
            unconverted_ = to;
            ended_ = last;
            return true;
        }
        if (last) {
            ended_ = true;
            return false;
        }
        // No line is complete yet, or the lines were passed over: the source is read on.
        if (!source_.fill(unconverted_)) return false;
        unconverted_ = source_.begin();
    }
}

const std::uint8_t* text_reader::finish_source() {
    // At the end the block lies in the reader's storage, with room behind it for a line end.
    std::uint8_t* end = source_.end();
    const std::size_t width = line_feed_width(encoding());
    // An odd last byte of UTF-16 is half of a code unit: no character, and dropped, so that the
    // line end given to the last line is a whole code unit.
    if (static_cast<std::size_t>(end - unconverted_) % width != 0) --end;
    if (static_cast<std::size_t>(end - unconverted_) >= width &&
        unit_is(encoding(), end - width, ctrl_z))
        end -= width;
    const std::uint8_t* unfinished = after_last_source_line(encoding(), unconverted_, end);
    if (unfinished == end) return end;
    if (unfinished > unconverted_) note_line_end(unconverted_, unfinished);
    const bool crlf =
        last_end_ == line_end::none ? native_line_end_is_crlf : last_end_ == line_end::crlf;
    if (crlf) end = put_unit(encoding(), end, '\r');
    return put_unit(encoding(), end, '\n');
}

void text_reader::note_line_end(const std::uint8_t* from, const std::uint8_t* after) {
    const std::size_t width = line_feed_width(encoding());
    const bool crlf = static_cast<std::size_t>(after - from) >= 2 * width &&
                      unit_is(encoding(), after - 2 * width, '\r');
    last_end_ = crlf ? line_end::crlf : line_end::lf;
}

bool text_reader::passed_over(const std::uint8_t* from, const std::uint8_t* to) const {
    const std::vector<std::string>* needles = needles_.of(encoding());
    if (needles == nullptr) return false;
    const std::string_view text(reinterpret_cast<const char*>(from),
                                static_cast<std::size_t>(to - from));
    for (const std::string& needle : *needles) {
        if (text.find(needle) != std::string_view::npos) return false;
    }
    return true;
}

void text_reader::convert_lines(const std::uint8_t* from, const std::uint8_t* to) {
    byte_storage& room = buffers_.converted;
    room.reserve(1 + 2 * static_cast<std::size_t>(to - from) + scan_spare_room);
    room.data()[0] = '\n';
    std::uint8_t* const out = convert_to_cp932(encoding(), from, to, converted_data());
    length_ = static_cast<std::size_t>(out - converted_data());
    converted_lines& lines = buffers_.lines;
    lines.start_block(converted_data(), from);
    lines.converted_end = out;
    lines.source_end = to;
    note_line_end(from, to);
}

}  // namespace sjgrep
