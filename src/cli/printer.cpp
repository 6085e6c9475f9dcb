// The printer's forms and its writes.
#include "cli/printer.h"

#include <algorithm>

#include "common/encoding.h"
#include "common/io.h"

namespace sjgrep {

bool handle_channel::out(const char* bytes, std::size_t count) {
    return write_handle(STDOUT_HANDLE, bytes, count);
}

void handle_channel::err(const char* bytes, std::size_t count) {
    write_handle(STDERR_HANDLE, bytes, count);
}

void output_buffer::grow(std::size_t count) {
    const std::size_t capacity = std::max(capacity_ * 2, size_ + count);
    auto bytes = std::unique_ptr<char[]>(new char[capacity]);
    std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

printer::printer(output_channel& channel) : channel_(channel) {}

void printer::begin_input(const char* name) {
    if (format_.show_name) {
        name_prefix_ = std::string("File ") + name + ":\r\n";
    } else if (format_.tag_format) {
        name_prefix_ = format_.auto_print ? std::string(name) + "  " : std::string();
    } else {
        name_prefix_.clear();
    }
}

void printer::append_converted(std::string_view text) {
    converted_.clear();
    append_cp932_as_utf8(text, converted_);
    pending_.append(converted_);
}

void printer::tag(std::uint64_t line_number) {
    char digits[24];
    pending_.append(name_prefix_);
    pending_.append(digits, format_decimal(digits, line_number));
    pending_.append(":");
}

void printer::area(const std::uint8_t* from, const std::uint8_t* to) {
    append(from, to);
    pending_.append("\r\n");
}

void printer::append_count(std::uint64_t count, std::string_view text) {
    if (count == 0) return;
    char digits[24];
    pending_.append(digits, format_decimal(digits, count));
    pending_.append(text);
}

void printer::counts(std::uint64_t lines, std::uint64_t areas) {
    // Each count is a write of its own, as the lines before it were at the end of their block.
    append_count(lines, " lines match\r\n");
    flush();
    append_count(areas, " times match\r\n");
    flush();
}

bool printer::failure(scan_failure why) {
    if (!flush()) return false;
    message(why == scan_failure::matcher ? "Re error\r\n"
                                         : "Null string matched with -m or -s(r) option\r\n");
    return true;
}

bool printer::flush() {
    if (pending_.empty()) return true;
    const bool written = channel_.out(pending_.data(), pending_.size());
    pending_.clear();
    return written;
}

bool printer::notice(std::string_view text) {
    return flush() && channel_.out(text.data(), text.size());
}

bool printer::notice_quoting(std::string_view before, std::string_view text,
                             std::string_view after) {
    pending_.append(before);
    append(text);
    pending_.append(after);
    return flush();
}

void printer::message(std::string_view text) {
    flush();
    channel_.err(text.data(), text.size());
}

std::size_t format_decimal(char* dst, std::uint64_t value) {
    char reversed[20];
    std::size_t n = 0;
    for (; value != 0; value /= 10)
        reversed[n++] = static_cast<char>('0' + value % 10);
    std::reverse_copy(reversed, reversed + n, dst);
    return n;
}

}  // namespace sjgrep
