// The program's printer: turns what the scanners report into the program's output forms (file
// headers, tags, areas, substituted lines, counts, messages) and writes them, with the driver's
// and the option loop's texts, to standard output and standard error.
//
// Output for standard output is gathered and written once per block of input, or earlier when
// it passes 256 KiB (a block of short lines with long replacements), so a selected line costs
// no write of its own and memory stays flat whatever the output. A text for standard error
// first writes what is gathered, so that the two streams keep their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "scan/request.h"
#include "scan/sink.h"

namespace sjgrep {

// Where the printer's bytes go: the program's handles, or memory in tests.
class output_channel {
  public:
    virtual ~output_channel() = default;
    // Standard output; false when the bytes could not be written.
    virtual bool out(const char* bytes, std::size_t count) = 0;
    // Standard error.
    virtual void err(const char* bytes, std::size_t count) = 0;
    // Standard error, the bytes unchanged whatever its mode (a text that ends its own lines).
    virtual void err_exact(const char* bytes, std::size_t count) = 0;
    // Whether standard output can no longer be written (a write to it has failed), so that a
    // search stops.
    virtual bool unwritable() const = 0;
    // Groups count as written before the first one, which then gets its separator (a group
    // written by another process, or not written here).
    void groups_written_before() { groups_written_ = true; }
    // A group of context lines of an input starts on standard output: the separator goes
    // first, unless no group was written before it. False when it could not be written.
    virtual bool separate_groups(std::string_view separator) {
        if (!groups_written_) {
            groups_written_ = true;
            return true;
        }
        return out(separator.data(), separator.size());
    }

  private:
    bool groups_written_ = false;
};

// Handles 1 and 2 of the platform layer, in whatever mode each is in.
class handle_channel final : public output_channel {
  public:
    bool out(const char* bytes, std::size_t count) override;
    void err(const char* bytes, std::size_t count) override;
    void err_exact(const char* bytes, std::size_t count) override;
    bool unwritable() const override;
};

// Bytes gathered for one write: appending is a capacity test and a copy, and the room grows only
// for a single piece larger than what is held.
class output_buffer {
  public:
    explicit output_buffer(std::size_t capacity)
        : bytes_(new char[capacity]), capacity_(capacity) {}

    void append(const char* from, std::size_t count) {
        if (count > capacity_ - size_) grow(count);
        std::memcpy(bytes_.get() + size_, from, count);
        size_ += count;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

  private:
    void grow(std::size_t count);

    std::unique_ptr<char[]> bytes_;  // not zeroed: only the first size_ bytes are ever read
    std::size_t capacity_;
    std::size_t size_ = 0;
};

// The SGR colours of the forms, as GREP_COLORS names them: a code such as "01;31" for each, an
// empty one for none.
struct colours {
    std::string match = "01;31";   // ms: a match area
    std::string name = "35";       // fn: a file name
    std::string number = "32";     // ln: a line number
    std::string separator = "36";  // se: the ':' after a name or a number
    bool erase = true;             // each code is followed by an erase to the line's end
};

// The defaults with what GREP_COLORS sets: ms= (mt= for ms and the rest of the match colours),
// fn=, ln=, se=, and ne (no erase). Other entries are ignored, and so is a value that holds
// anything but digits and ';', so that the variable cannot put other escapes into the output.
colours colours_from(const char* grep_colors);

// What the output of a selected line is.
enum class output_form {
    lines,             // the line itself (with a tag under -t and -n)
    areas,             // each match area on a line of its own (-m)
    substitution,      // the line with its match areas replaced (-s); with auto_print the lines not
                       // selected too
    counts,            // only the counts at the end of an input (-c)
    names,             // only the header, once an input has a selection (-l)
    unselected_names,  // only the header of an input without a selection (-L)
    quiet,             // nothing: the exit status tells (-q)
};

// How selections look: the form and the switches of the run that it depends on.
struct print_format {
    output_form form = output_form::lines;
    // Context lines before and after each selection (lines and areas forms): "--" between
    // groups that do not touch, also when no line of context is asked for (-C 0).
    bool context = false;
    std::uint32_t context_before = 0;
    std::uint32_t context_after = 0;
    bool count_areas = false;  // the counts form counts the match areas too (-c -g -m)
    bool show_name = true;     // a header "File name:" before an input's first selection
    bool tag_format = false;   // tags of line number (and, with auto_print, file name)
    bool auto_print = true;    // cleared by -n: tags carry no file name
    // The text of the input (lines, areas, the replacement) and the file names are written as
    // UTF-8 (but for the names that null_after_name ends); the program's own texts are ASCII.
    bool utf8 = false;
    // Each input's encoding, when the run reads other encodings, is named on standard error.
    bool list_encodings = false;
    // Match areas, file names, line numbers and separators in colour.
    bool colour = false;
    colours palette;
    // The forms grep writes, for editors and scripts: no headers; each selected line (or area)
    // after "name:" when prefix_names; tags "name:N:" or "N:"; counts "name:N" or "N", zeros
    // included; in the names form the name alone; the program's own line ends LF.
    bool grep_style = false;
    bool prefix_names = false;  // grep style: more than one file is named
    // A NUL byte ends each name of -l instead of its line end (for xargs -0).
    bool null_after_name = false;
    // Every selected line is written at once (--line-buffered); what a block gave is written at
    // its end (standard output is a terminal), however little it is.
    bool line_buffered = false;
    bool write_each_block = false;
    // The input is a part of a larger file: its lines are numbered after line_offset lines,
    // and only those numbered written_first to written_last are written (the others still
    // shape the context and the group separators of these).
    std::uint64_t line_offset = 0;
    std::uint64_t written_first = 0;
    std::uint64_t written_last = UINT64_MAX;
    bool windowed() const { return written_first > 1 || written_last != UINT64_MAX; }
};

// Whether a selection of this form needs its areas, and which.
area_need areas_of(const print_format& format, bool global);

class printer final : public scan_sink {
  public:
    explicit printer(output_channel& channel);

    void set_format(const print_format& format) { format_ = format; }
    const print_format& format() const { return format_; }
    void set_replacement(std::string_view text) { replacement_ = text; }
    // The name that the next input's header and tags carry.
    void begin_input(const char* name);

    // What the scanners find, given its form.
    sink_step selected(const found_line& line) override;
    sink_step selected_lines(const std::uint8_t* from, const std::uint8_t* to,
                             std::uint64_t first_number) override;
    sink_step passed(const std::uint8_t* from, const std::uint8_t* to,
                     std::uint64_t first_number) override;
    sink_step failure(scan_failure why, int error) override;
    void end_input(const input_counts& counts) override;
    // The end of a block: what is gathered is written. In grep style small output waits for
    // more (many small files would otherwise cost a write each, as a count of -c does), up to
    // coalesce_limit bytes, or until a message or the end of the search.
    bool end_of_block() override;
    bool before_wait() override { return write_pending(); }
    // The lines of the input that follow are in this form's encoding: they are written in it,
    // or converted from it to UTF-8.
    void input_form(const text_form& form) override;

    // The pieces of the forms.
    void header() { pending_.append(header_); }
    // The tag of a line; `separator` is ':' for a selected line, '-' for a context line in
    // grep style.
    void tag(std::uint64_t line_number, char separator = ':');
    void line(const std::uint8_t* start, const std::uint8_t* end,
              std::span<const match_area> areas);
    void text(const std::uint8_t* from, const std::uint8_t* to) { append(from, to); }
    void lines(const std::uint8_t* from, const std::uint8_t* to);
    void area(const std::uint8_t* from, const std::uint8_t* to);
    void replacement();
    void counts(std::uint64_t lines, std::uint64_t areas);

    // Writes what is gathered now. False when it could not be written.
    bool write_pending();
    // Whether output can no longer be written.
    bool unwritable() const { return channel_.unwritable(); }

    // Texts of the program itself: on standard output (the help, the -R echo, "--- No File
    // ---") and on standard error (usage, option errors, "Re error"). notice returns false
    // when the text could not be written.
    bool notice(std::string_view text);
    // A notice that quotes the input's text: `text` is converted as the input's text is.
    bool notice_quoting(std::string_view before, std::string_view text, std::string_view after);
    void message(std::string_view text);
    // A message that ends its own lines: written as it is whatever the mode of standard error.
    void message_exact(std::string_view text);
    // "sjgrep: NAME: reason" about the current input, LF-ended whatever the mode of standard
    // error, as the messages about the files of a walk are.
    void input_message(std::string_view reason);
    // "sjgrep: PATH: reason" about another path, as input_message; under -u the path in UTF-8.
    void path_message(std::string_view path, std::string_view reason);

  private:
    static constexpr std::size_t flush_limit = 256 * 1024;

    // The header, once an input has a selection (when the format has one).
    void header_once() {
        if (header_written_) return;
        header_written_ = true;
        header();
    }
    // What goes before a selection: its context lines and the separator of its group, then its
    // tag, or the input's header.
    void lead_in(std::uint64_t line_number) {
        if (context_on()) start_selection(line_number);
        if (format_.tag_format && format_.form != output_form::substitution)
            return tag(line_number);
        header_once();
    }
    bool context_on() const { return format_.context; }
    // Whether the line of this number (in the input) is one that is written.
    bool written(std::uint64_t line_number) const {
        const std::uint64_t number = line_number + format_.line_offset;
        return number >= format_.written_first && number <= format_.written_last;
    }
    // A selection on a line that is not written: only what it does to the context around it.
    sink_step pass_over(std::uint64_t line_number) {
        if (context_on()) start_selection(line_number);
        return sink_step::next;
    }
    // The context lines kept for a selection, and the separator before its group.
    void start_selection(std::uint64_t line_number);
    // Before a line of a group: "--" when it does not touch the group before it (the first
    // group of an input after the groups of the inputs before it, in grep style).
    void separate_group(std::uint64_t line_number);
    void write_context_line(std::uint64_t line_number, const std::uint8_t* start,
                            const std::uint8_t* end);
    // Lines passed on unselected under context: written when they follow a selection closely
    // enough, else kept for the next one.
    sink_step context_lines(const std::uint8_t* from, const std::uint8_t* to,
                            std::uint64_t first_number);
    // After a selection: what is gathered is written once it is large.
    sink_step line_done() {
        const bool now = format_.line_buffered || pending_.size() >= flush_limit;
        return !now || write_pending() ? sink_step::next : sink_step::unwritable;
    }
    // An empty area where an area is written: the input ends, with no counts.
    sink_step null_string();
    sink_step area_lines(const found_line& line);
    sink_step substituted_line(const found_line& line);
    static constexpr std::size_t coalesce_limit = 64 * 1024;

    // Text of the input: converted to UTF-8 when the format asks for it.
    void append(const std::uint8_t* from, const std::uint8_t* to) {
        append(std::string_view(reinterpret_cast<const char*>(from),
                                static_cast<std::size_t>(to - from)));
    }
    void append(std::string_view text) {
        if (format_.utf8) return append_converted(text, encoding_);
        pending_.append(text);
    }
    void append_converted(std::string_view text, text_encoding encoding);
    // The end of the line of the input's text that starts at `from`: behind its line feed, or
    // `to`.
    const std::uint8_t* end_of_line(const std::uint8_t* from, const std::uint8_t* to) const {
        return end_of_source_line(encoding_, from, to);
    }
    void append_count(std::uint64_t count, std::string_view text);
    // The name before a selected line or area in grep style, when the line has no tag.
    void append_line_prefix() {
        if (format_.grep_style && !format_.tag_format) pending_.append(name_prefix_);
    }
    // A line or an area with its match areas in colour.
    void append_marked(const std::uint8_t* start, const std::uint8_t* end,
                       std::span<const match_area> areas);
    // Program text in one of the palette's colours (as it is without colour).
    void append_coloured(const std::string& colour, std::string_view text);
    void start_colour(std::string& into, const std::string& colour) const;
    void end_colour(std::string& into, const std::string& colour) const;

    output_channel& channel_;
    print_format format_;
    std::string_view replacement_;
    text_encoding encoding_ = text_encoding::sjis;  // of the current input's text
    // The replacement in the encoding of the input it was last written for.
    std::string replacement_in_encoding_;
    text_encoding replacement_encoding_ = text_encoding::sjis;
    std::string input_name_ = "(standard input)";  // names the current input in messages
    // The current input's state: its header is written, its areas counted (-c -g -m), its
    // counts wanted (not after the null string).
    bool header_written_ = false;
    std::uint64_t areas_counted_ = 0;
    bool counts_wanted_ = true;
    // Under context: the number of the last line written (0: none yet), the last line that is
    // context after a selection, and the lines kept for the context before the next one.
    std::uint64_t last_written_ = 0;
    std::uint64_t after_until_ = 0;
    struct kept_line {
        std::uint64_t number;
        std::string bytes;
    };
    std::deque<kept_line> kept_;
    std::string context_prefix_;          // grep style: the name before a context line, "name-"
    std::string name_prefix_;             // the header, or the start of a tag, of the current input
    std::string header_;                  // what header() writes for the current input
    std::string converted_;               // room for a piece converted to UTF-8
    output_buffer pending_{flush_limit};  // gathered for standard output, not yet written
};

// Writes the decimal digits of value (no terminator) and returns how many; 0 writes nothing.
std::size_t format_decimal(char* dst, std::uint64_t value);

}  // namespace sjgrep
