// Fuzz target: text of any encoding read as the scanners read it under --encoding.
//
// Input: byte 0 chooses the encoding (its value modulo 5: sjis, utf8, eucjp, utf16, detect),
// the rest is the input. It is read by text_reader from a memory file in small mapped blocks,
// as a file named on the command line. Unless it is Shift-JIS, every block must be well-formed
// CP932 (each lead byte with a trail byte behind it) and end at a line feed, and each of its lines
// must hold as many characters as the source line it maps to, which must end at a line feed of the
// source; the conversion to UTF-8 for output must take every source line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/sjis.h"
#include "common/text_encodings.h"
#include "scan/request.h"
#include "scan/text_reader.h"

using namespace sjgrep;

namespace {

int input_file() {
    static const int fd = memfd_create("input", 0);
    if (fd < 0) std::abort();
    return fd;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_convert: %s\n", what);
    std::abort();
}

void check_line(const converted_lines& lines, const std::uint8_t* start, const std::uint8_t* end,
                const std::uint8_t* source, const std::uint8_t* source_end) {
    const text_encoding encoding = lines.form.encoding;
    std::size_t source_characters = 0;
    for (const std::uint8_t* at = source; at < source_end; ++source_characters)
        at += character_length(encoding, at, source_end);
    if (source_characters != converted_characters(start, end))
        fail("a line and its source differ in characters");
    if (end_of_source_line(encoding, source, source_end) != source_end)
        fail("a source line does not end at its line feed");
    std::string utf8;
    append_as_utf8(encoding,
                   std::string(reinterpret_cast<const char*>(source),
                               static_cast<std::size_t>(source_end - source)),
                   utf8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto choice = static_cast<encoding_choice>(data[0] % 5);
    const int fd = input_file();
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1))
        std::abort();
    if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
    byte_storage storage;
    conversion_buffers buffers;
    const source_needles needles;
    const input_mapping small_blocks{16, 16};
    text_reader reader(fd, storage, input_part{size - 1}, small_blocks, choice, needles, buffers);
    converted_lines& lines = buffers.lines;
    const std::uint8_t* keep = reader.begin();
    while (reader.fill(keep)) {
        const std::uint8_t* const begin = reader.begin();
        const std::uint8_t* const end = reader.end();
        // Shift-JIS is read as it is, in blocks that carry their unfinished last line.
        if (lines.form.encoding == text_encoding::sjis) {
            keep = after_last_source_line(text_encoding::sjis, begin, end);
            continue;
        }
        if (end == begin || end[-1] != '\n') fail("a block does not end at a line feed");
        for (const std::uint8_t* at = begin; at < end; at += is_lead_byte(*at) ? 2 : 1) {
            if (is_lead_byte(*at) && (at + 1 == end || !is_trail_byte(at[1])))
                fail("a lead byte without its trail byte");
        }
        for (const std::uint8_t* line = begin; line < end;) {
            const std::uint8_t* next = static_cast<const std::uint8_t*>(std::memchr(
                                           line, '\n', static_cast<std::size_t>(end - line))) +
                                       1;
            check_line(lines, line, next, lines.source_of(line), lines.source_of(next));
            line = next;
        }
        keep = end;
    }
    return 0;
}
