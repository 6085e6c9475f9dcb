// The printer's forms and its writes.
#include "cli/printer.h"

#include <algorithm>
#include <cstring>

#include "common/encoding.h"
#include "common/io.h"
#include "common/text_encodings.h"

namespace sjgrep {

// Hands the bytes to write_handle and passes its result up. printer::write_pending returns that
// result in turn, so a failed write reaches the callers that stop the scan with
// sink_step::unwritable.
bool handle_channel::out(const char* bytes, std::size_t count) {
    return write_handle(STDOUT_HANDLE, bytes, count);
}

// The result of the write is dropped: a caller of err gets no sign of whether the message was
// written.
void handle_channel::err(const char* bytes, std::size_t count) {
    write_handle(STDERR_HANDLE, bytes, count);
}

void handle_channel::err_exact(const char* bytes, std::size_t count) {
    write_exact(STDERR_HANDLE, bytes, count);
}

// Asks the I/O layer for its record of failed writes; the channel keeps none. This lets
// end_of_block notice an earlier failure while it is still holding output back.
bool handle_channel::unwritable() const {
    return write_failed();
}

// Takes the larger of double the capacity and the exact need. With capacity 100 and size 90,
// adding 20 bytes gives 200 and adding 300 gives 390. Doubling keeps many small appends from
// copying the contents each time. Pointers into the old storage are invalid afterwards; size_ is
// left for the caller to advance.
void output_buffer::grow(std::size_t count) {
    const std::size_t capacity = std::max(capacity_ * 2, size_ + count);
    auto bytes = std::unique_ptr<char[]>(new char[capacity]);
    std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

printer::printer(output_channel& channel) : channel_(channel) {}

namespace {

// Accepts digits and semicolons, such as "01;31", so nothing else from the environment string ends
// up inside an escape sequence. An empty value passes too, and start_colour then leaves that piece
// plain.
bool is_colour_code(std::string_view value) {
    for (char c : value)
        if ((c < '0' || c > '9') && c != ';') return false;
    return true;
}

}  // namespace

// Walks entries separated by colons over the default palette. "ms=01;32:ne:fn=35" sets the match
// colour to 01;32, turns erasing off and sets the name colour to 35. A null string gives the
// defaults, unknown keys are ignored, and a later entry for the same key wins.
colours colours_from(const char* grep_colors) {
    colours palette;
    if (grep_colors == nullptr) return palette;
    std::string_view rest = grep_colors;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // Without another colon this was the last entry, and rest must become empty here to end
        // the loop; npos + 1 would wrap to 0 and read the same entry again.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (entry == "ne") palette.erase = false;
            continue;
        }
        const std::string_view key = entry.substr(0, equals);
        const std::string_view value = entry.substr(equals + 1);
        // A malformed value drops its own entry and keeps the colour set so far; the entries after
        // it are still read.
        if (!is_colour_code(value)) continue;
        if (key == "ms" || key == "mt") palette.match = value;
        if (key == "fn") palette.name = value;
        if (key == "ln") palette.number = value;
        if (key == "se") palette.separator = value;
    }
    return palette;
}

// Appends the escape that turns the colour on, for instance ESC [01;31m, and ESC [K, which clears
// to the end of the line, unless "ne" was given. end_colour tests the same condition, so both must
// be given the same colour for the escapes to pair up.
void printer::start_colour(std::string& into, const std::string& colour) const {
    if (!format_.colour || colour.empty()) return;
    into += "\33[" + colour + "m";
    if (format_.palette.erase) into += "\33[K";
}

void printer::end_colour(std::string& into, const std::string& colour) const {
    if (!format_.colour || colour.empty()) return;
    into += "\33[m";
    if (format_.palette.erase) into += "\33[K";
}

// Without colour the text goes straight into the pending output, with no temporary string built.
void printer::append_coloured(const std::string& colour, std::string_view text) {
    if (!format_.colour || colour.empty()) return pending_.append(text);
    std::string piece;
    start_colour(piece, colour);
    piece += text;
    end_colour(piece, colour);
    pending_.append(piece);
}

// Builds the name pieces once per input, so that writing a line just copies them: header_ is the
// text for the input as a whole, name_prefix_ goes before a selected line and context_prefix_
// before a context line. It must run before anything of the input is reported.
void printer::begin_input(const char* input_name) {
    input_name_ = input_name;
    // Under -u names are written in UTF-8 too, but for the names that --null ends, which are
    // kept as the system gave them, for the programs that open them.
    std::string utf8_name;
    if (format_.utf8 && !format_.null_after_name) append_name_as_utf8(input_name, utf8_name);
    // utf8_name stays empty when no conversion was asked for, and the name is then used as given.
    const char* name = utf8_name.empty() ? input_name : utf8_name.c_str();
    const colours& palette = format_.palette;
    name_prefix_.clear();
    header_.clear();
    if (format_.grep_style) {
        std::string coloured_name;
        start_colour(coloured_name, palette.name);
        coloured_name += name;
        end_colour(coloured_name, palette.name);
        // In the forms that list names the name is the whole output for the input, so its
        // terminator belongs to the header: NUL under --null, else a line feed.
        if (format_.form == output_form::names || format_.form == output_form::unselected_names) {
            header_ = coloured_name;
            header_ += format_.null_after_name ? '\0' : '\n';
        }
        if (format_.prefix_names) {
            // The two prefixes differ in the separator: "a.txt:" before a selected line, "a.txt-"
            // before a context line. Each separator is coloured apart from the name.
            name_prefix_ = coloured_name;
            context_prefix_ = coloured_name;
            start_colour(name_prefix_, palette.separator);
            start_colour(context_prefix_, palette.separator);
            name_prefix_ += ":";
            context_prefix_ += "-";
            end_colour(name_prefix_, palette.separator);
            end_colour(context_prefix_, palette.separator);
        }
        return;
    }
    if (format_.show_name) {
        name_prefix_ = "File ";
        start_colour(name_prefix_, palette.name);
        name_prefix_ += name;
        end_colour(name_prefix_, palette.name);
        start_colour(name_prefix_, palette.separator);
        name_prefix_ += ":";
        end_colour(name_prefix_, palette.separator);
        name_prefix_ += "\r\n";
        header_ = name_prefix_;
        // The CR LF at the end of the header is replaced by a single NUL; name_prefix_ keeps its
        // CR LF.
        if (format_.null_after_name) header_.replace(header_.size() - 2, 2, 1, '\0');
    } else if (format_.tag_format && format_.auto_print) {
        // Here header_ stays empty and the name stands in each line's tag instead, before the
        // number.
        start_colour(name_prefix_, palette.name);
        name_prefix_ += name;
        end_colour(name_prefix_, palette.name);
        name_prefix_ += "  ";
    }
}

void printer::line(const std::uint8_t* start, const std::uint8_t* end,
                   std::span<const match_area> areas) {
    append_line_prefix();
    append_marked(start, end, areas);
}

// Without a prefix to repeat, the whole block is appended in one go. In grep style with names
// shown it has to be split, since every line needs the prefix in front of it.
void printer::lines(const std::uint8_t* from, const std::uint8_t* to) {
    if (!format_.grep_style || name_prefix_.empty()) return append(from, to);
    while (from < to) {
        const std::uint8_t* end = end_of_line(from, to);
        pending_.append(name_prefix_);
        append(from, end);
        from = end;
    }
}

// Copies the line in stretches, plain text up to an area and then the area between colour escapes,
// with from marking how far the line has been written. The areas must come in ascending order.
void printer::append_marked(const std::uint8_t* start, const std::uint8_t* end,
                            std::span<const match_area> areas) {
    if (!format_.colour) return append(start, end);
    const std::uint8_t* from = start;
    for (const match_area& a : areas) {
        // Null and empty areas have nothing to colour, and one that starts before from overlaps
        // text already written; colouring it would write those bytes twice.
        if (a.pos == nullptr || a.len == 0 || a.pos < from) continue;
        append(from, a.pos);
        std::string code;
        start_colour(code, format_.palette.match);
        pending_.append(code);
        append(a.pos, a.pos + a.len);
        code.clear();
        end_colour(code, format_.palette.match);
        pending_.append(code);
        from = a.pos + a.len;
    }
    append(from, end);
}

// converted_ is a member so that its storage can be reused from one call to the next; its contents
// mean nothing between calls.
void printer::append_converted(std::string_view text, text_encoding encoding) {
    converted_.clear();
    append_as_utf8(encoding, text, converted_);
    pending_.append(converted_);
}

// The replacement is CP932 text: under -u it is written in UTF-8 as every text is, else in the
// input's own encoding.
void printer::replacement() {
    if (format_.utf8) return append_converted(replacement_, text_encoding::sjis);
    if (encoding_ == text_encoding::sjis) return pending_.append(replacement_);
    // The converted replacement is kept until the input's encoding changes, so a file with many
    // matches converts it once. An empty result cannot be told from one not yet made and is simply
    // made again.
    if (replacement_encoding_ != encoding_ || replacement_in_encoding_.empty()) {
        replacement_in_encoding_.clear();
        append_cp932_as(encoding_, replacement_, replacement_in_encoding_);
        replacement_encoding_ = encoding_;
    }
    pending_.append(replacement_in_encoding_);
}

// Records the encoding that replacement() depends on, so it must come before the input's lines.
// end_input sets it back to CP932 for the next input.
void printer::input_form(const text_form& form) {
    encoding_ = form.encoding;
    if (!format_.list_encodings) return;
    std::string reason = "read as ";
    reason += encoding_name(form.encoding);
    if (form.mark_length != 0) reason += " with a byte-order mark";
    input_message(reason);
}

void printer::tag(std::uint64_t line_number, char separator) {
    char digits[24];
    const std::size_t length = format_decimal(digits, line_number + format_.line_offset);
    pending_.append(separator == ':' ? name_prefix_ : context_prefix_);
    // A 64-bit number has at most 20 digits, so the array has room for the separator behind them.
    if (!format_.colour) {
        // Without colour, the number and its separator in one piece.
        digits[length] = separator;
        pending_.append(digits, length + 1);
        return;
    }
    append_coloured(format_.palette.number, std::string_view(digits, length));
    append_coloured(format_.palette.separator, std::string_view(&separator, 1));
}

// Writes "--" before a line that does not follow directly on the last one. Callers must set
// last_written_ after this call, as it has to hold the previous line here; 0 means that the input
// has no line yet.
void printer::separate_group(std::uint64_t line_number) {
    std::string separator;
    start_colour(separator, format_.palette.separator);
    separator += "--";
    end_colour(separator, format_.palette.separator);
    separator += format_.grep_style ? "\n" : "\r\n";
    if (!written(line_number)) {
        // The group is there all the same: a later one gets its separator.
        if (last_written_ == 0 && format_.grep_style) channel_.groups_written_before();
        return;
    }
    if (last_written_ != 0) {
        if (line_number > last_written_ + 1) pending_.append(separator);
        return;
    }
    // Each input's header sets its groups apart from those of the inputs before it, but in
    // grep style, which has none.
    if (!format_.grep_style) return;
    // The first group of an input may need setting apart from groups of earlier inputs, which the
    // channel keeps track of. Pending output goes out first, or the separator would overtake it.
    write_pending();
    channel_.separate_groups(separator);
}

void printer::start_selection(std::uint64_t line_number) {
    for (const kept_line& kept : kept_) {
        if (kept.number > last_written_ && kept.number < line_number &&
            line_number - kept.number <= format_.context_before) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(kept.bytes.data());
            write_context_line(kept.number, bytes, bytes + kept.bytes.size());
        }
    }
    kept_.clear();
    // A line with several areas can come here more than once; the repeat must not be taken for a
    // new group.
    if (line_number != last_written_) separate_group(line_number);
    last_written_ = line_number;
    after_until_ = line_number + format_.context_after;
}

// A context line is written as a selected line is in the program's own form; in grep style
// with '-' where a selected line has ':'. grep's -o writes no context lines, but they still
// join the groups that the separators set apart.
void printer::write_context_line(std::uint64_t line_number, const std::uint8_t* start,
                                 const std::uint8_t* end) {
    separate_group(line_number);
    // Set even when the line itself is not written below, so that the gaps between groups are
    // measured, and repeats recognised, as if it had been.
    last_written_ = line_number;
    if (!written(line_number)) return;
    if (format_.grep_style && format_.form == output_form::areas) return;
    header_once();
    if (format_.tag_format) {
        tag(line_number, format_.grep_style ? '-' : ':');
    } else if (format_.grep_style) {
        pending_.append(context_prefix_);
    }
    append(start, end);
}

// Sorts each unselected line into one of three cases: already dealt with, trailing context of the
// last selection, or possible leading context of the next, which is kept until start_selection
// decides.
sink_step printer::context_lines(const std::uint8_t* from, const std::uint8_t* to,
                                 std::uint64_t first_number) {
    for (std::uint64_t number = first_number; from < to; ++number) {
        const std::uint8_t* end = end_of_line(from, to);
        if (number <= last_written_) {
            // written already
        } else if (number <= after_until_) {
            // This goes before the case for keeping lines, so a line between two close selections
            // is written once, as trailing context, and is not kept as well.
            write_context_line(number, from, end);
        } else if (format_.context_before != 0 && (kept_.empty() || number > kept_.back().number)) {
            // kept_ holds at most context_before lines, the oldest leaving first. The bytes are
            // copied, so a kept line does not depend on the caller's block, and the number check
            // above stops the same line being kept twice.
            if (kept_.size() == format_.context_before) kept_.pop_front();
            kept_.push_back(kept_line{number, std::string(reinterpret_cast<const char*>(from),
                                                          static_cast<std::size_t>(end - from))});
        }
        from = end;
    }
    return line_done();
}

// The area is passed as one match covering the whole text, so append_marked colours all of it. The
// line end is added here because the area excludes the line's own.
void printer::area(const std::uint8_t* from, const std::uint8_t* to) {
    const match_area whole{from, static_cast<std::size_t>(to - from)};
    append_line_prefix();
    if (format_.colour) {
        append_marked(from, to, std::span<const match_area>(&whole, 1));
    } else {
        append(from, to);
    }
    pending_.append(format_.grep_style ? "\n" : "\r\n");
}

// A count of zero writes nothing at all, not even the text.
void printer::append_count(std::uint64_t count, std::string_view text) {
    if (count == 0) return;
    char digits[24];
    pending_.append(digits, format_decimal(digits, count));
    pending_.append(text);
}

void printer::counts(std::uint64_t lines, std::uint64_t areas) {
    if (format_.grep_style) {
        // The count of lines, 0 too; a count of areas under -c -g -m stands in its place.
        char digits[24];
        const std::uint64_t count = areas != 0 ? areas : lines;
        pending_.append(name_prefix_);
        // format_decimal yields no digits for 0, so the zero is written by hand and the append
        // after it adds nothing.
        if (count == 0) pending_.append("0");
        pending_.append(digits, format_decimal(digits, count));
        pending_.append("\n");
        return;
    }
    // Each count is a write of its own, as the lines before it were at the end of their block.
    append_count(lines, " lines match\r\n");
    write_pending();
    append_count(areas, " times match\r\n");
    write_pending();
}

// Tells the scanner how much area work the form needs, so that none is done in vain. Plain lines
// need areas just for colouring, and counts when areas are what is counted.
area_need areas_of(const print_format& format, bool global) {
    switch (format.form) {
        case output_form::areas:
        case output_form::substitution:
            return global ? area_need::every : area_need::first;
        case output_form::counts:
            return format.count_areas ? area_need::every : area_need::none;
        case output_form::lines:
            return format.colour ? area_need::every : area_need::none;
        case output_form::names:
        case output_form::unselected_names:
        case output_form::quiet:
            break;
    }
    return area_need::none;
}

// Central dispatch for a selected line. The step returned steers the scan: done ends this input
// early, as one selected line settles the quiet and name forms, while next asks for more.
sink_step printer::selected(const found_line& line) {
    switch (format_.form) {
        case output_form::quiet:
        case output_form::unselected_names:
            return sink_step::done;
        case output_form::names:
            header_once();
            return end_of_block() ? sink_step::done : sink_step::unwritable;
        case output_form::counts:
            header_once();
            if (!format_.count_areas) return sink_step::next;
            for (const match_area& a : line.areas) {
                // An empty area ends the input with a message. The areas counted before it are not
                // reported, since null_string turns the counts off.
                if (a.len == 0) return null_string();
                ++areas_counted_;
            }
            return sink_step::next;
        case output_form::areas:
            return area_lines(line);
        case output_form::substitution:
            return substituted_line(line);
        case output_form::lines:
            break;
    }
    if (!written(line.number)) return pass_over(line.number);
    lead_in(line.number);
    this->line(line.start, line.end, line.areas);
    return line_done();
}

// Each area after its tag (or the input's header), up to an empty one.
sink_step printer::area_lines(const found_line& line) {
    if (!written(line.number)) return pass_over(line.number);
    for (const match_area& a : line.areas) {
        lead_in(line.number);
        // Tested after lead_in, so what lead_in writes for this area comes out ahead of the
        // message.
        if (a.len == 0) return null_string();
        area(a.pos, a.pos + a.len);
        const sink_step step = line_done();
        if (step != sink_step::next) return step;
    }
    return sink_step::next;
}

// The text between the areas and the replacement in their place, up to an empty area.
sink_step printer::substituted_line(const found_line& line) {
    header_once();
    const std::uint8_t* from = line.start;
    for (const match_area& a : line.areas) {
        // Must come before a.pos is used: the placeholder area of an inverted selection has a null
        // position as well as no length.
        if (a.len == 0) return null_string();
        text(from, a.pos);
        replacement();
        from = a.pos + a.len;
    }
    // The rest of the line after the last area, line end included; with no areas this is the whole
    // line.
    text(from, line.end);
    return line_done();
}

// Takes a run of selected lines without areas and avoids splitting it where the form allows.
sink_step printer::selected_lines(const std::uint8_t* from, const std::uint8_t* to,
                                  std::uint64_t first_number) {
    switch (format_.form) {
        case output_form::quiet:
        case output_form::unselected_names:
        case output_form::names:
        case output_form::counts:
            // For these forms the run can go to selected() as if it were one line: the name forms
            // need to know just that something was selected, and the number of lines comes from
            // the scanner in end_input. Counting areas needs the loop below.
            if (format_.form == output_form::counts && format_.count_areas) break;
            return selected(found_line{from, to, first_number, {}});
        case output_form::lines:
            // Tags, context and a window of lines depend on single line numbers; without them the
            // block is written as a whole.
            if (format_.tag_format || context_on() || format_.windowed()) break;
            header_once();
            lines(from, to);
            return line_done();
        case output_form::areas:
        case output_form::substitution:
            break;
    }
    // Each line on its own, with the one empty area of an inverted selection where areas are
    // asked for.
    const match_area none{};
    // Plain lines get an empty span. The other forms get one empty area, which makes selected()
    // stop with the null string message at the first line that reaches its area test.
    const std::span<const match_area> areas(&none, format_.form == output_form::lines ? 0 : 1);
    for (std::uint64_t number = first_number; from < to; ++number) {
        const std::uint8_t* end = end_of_line(from, to);
        const sink_step step = selected(found_line{from, end, number, areas});
        if (step != sink_step::next) return step;
        from = end;
    }
    return sink_step::next;
}

// Substitution reproduces the whole input, so unselected lines are copied through. In the other
// forms they matter just as possible context.
sink_step printer::passed(const std::uint8_t* from, const std::uint8_t* to,
                          std::uint64_t first_number) {
    if (format_.form != output_form::substitution) return context_lines(from, to, first_number);
    text(from, to);
    return line_done();
}

// Turns the counts off before reporting, so that end_input does not follow the message with a
// partial count.
sink_step printer::null_string() {
    counts_wanted_ = false;
    return failure(scan_failure::null_string, 0);
}

// Writes what can be known only at the end, the counts or the name of an input without selections,
// and then resets the state kept per input. The writing must come first, as it uses areas_counted_
// and counts_wanted_. Without the reset, line numbers of this input would suppress or separate
// lines of the next.
void printer::end_input(const input_counts& counts) {
    if (format_.form == output_form::counts && counts_wanted_)
        this->counts(counts.selected, areas_counted_);
    if (format_.form == output_form::unselected_names && counts.selected == 0) header();
    header_written_ = false;
    areas_counted_ = 0;
    counts_wanted_ = true;
    last_written_ = 0;
    after_until_ = 0;
    kept_.clear();
    encoding_ = text_encoding::sjis;
}

// Output found before the failure goes out first, so the message stands after it. If that write
// fails, unwritable is returned in place of failed and no message is given. The error number is
// used for read_error alone.
sink_step printer::failure(scan_failure why, int error) {
    if (!write_pending()) return sink_step::unwritable;
    switch (why) {
        case scan_failure::matcher:
            message("Re error\r\n");
            break;
        case scan_failure::null_string:
            message("Null string matched with -m or -s(r) option\r\n");
            break;
        case scan_failure::read_error:
            input_message(std::strerror(error));
            break;
        case scan_failure::changed:
            input_message("file changed while it was searched");
            break;
        case scan_failure::no_memory:
            input_message("memory exhausted");
            break;
    }
    return sink_step::failed;
}

void printer::input_message(std::string_view reason) {
    path_message(input_name_, reason);
}

// The message is put together in full and passed on in one call, not piece by piece.
void printer::path_message(std::string_view path, std::string_view reason) {
    std::string text = "sjgrep: ";
    if (format_.utf8) {
        append_name_as_utf8(path, text);
    } else {
        text += path;
    }
    text += ": ";
    text += reason;
    text += "\n";
    message_exact(text);
}

// In grep style small blocks are gathered until coalesce_limit bytes are pending, which saves
// writes when matches are sparse; write_each_block turns this off. While output is held back no
// write happens here, so the channel is asked whether an earlier one failed.
bool printer::end_of_block() {
    if (format_.grep_style && !format_.write_each_block && pending_.size() < coalesce_limit)
        return !unwritable();
    return write_pending();
}

bool printer::write_pending() {
    if (pending_.empty()) return true;
    const bool written = channel_.out(pending_.data(), pending_.size());
    // Cleared whether or not the write succeeded: a failed block is not tried again, and the
    // caller learns of it from the result.
    pending_.clear();
    return written;
}

bool printer::notice(std::string_view text) {
    // Pending output goes first to keep the order; if that fails, the notice is not attempted.
    return write_pending() && channel_.out(text.data(), text.size());
}

bool printer::notice_quoting(std::string_view before, std::string_view text,
                             std::string_view after) {
    // The words around the quoted text go in as they stand, while the text itself goes through
    // append().
    pending_.append(before);
    append(text);
    pending_.append(after);
    return write_pending();
}

void printer::message(std::string_view text) {
    // Flushes standard output's pending bytes before writing to standard error, so that on a
    // shared terminal the message follows the lines found before it.
    write_pending();
    channel_.err(text.data(), text.size());
}

void printer::message_exact(std::string_view text) {
    write_pending();
    channel_.err_exact(text.data(), text.size());
}

// Writes the digits without a terminating NUL and returns how many there are. The value 0 gives
// none, so callers that want "0" must write it themselves. dst needs room for 20 characters, the
// length of the largest 64-bit value.
std::size_t format_decimal(char* dst, std::uint64_t value) {
    char reversed[20];
    std::size_t n = 0;
    for (; value != 0; value /= 10)
        reversed[n++] = static_cast<char>('0' + value % 10);
    // The digits come out lowest first, 105 as 5, 0, 1, and are turned round into dst.
    std::reverse_copy(reversed, reversed + n, dst);
    return n;
}

}  // namespace sjgrep
