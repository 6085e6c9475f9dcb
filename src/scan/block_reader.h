// Reading one input block by block, into a buffer that both scanners share or, for a large
// file, straight from the system's mapping of it.
//
// Layout of the storage: one line feed in front of the data (so that the byte before any line
// start is readable and is no word character, and a backward search for a line start stops
// there), the data, and spare room behind the data for the line end appended to an unfinished
// last line.
//
// That line end is the input's own: LF when the line before it ends in a bare LF, CR LF when it
// ends in CR LF, and for an input of one line the platform's (native_line_end_is_crlf).
//
// A read asks for the free space of the data area. The area starts at scan_read_size bytes and
// grows only when the unfinished line carried over from the last block fills more than half of
// it, so memory stays flat for ordinary text and a line of any length is still searched whole.
//
// A file of at least input_mapping::min_size bytes is searched where the mapping shows it, in
// blocks of input_mapping::window bytes: no byte is copied, and the pages of each block are let
// go once the walk is past it, so memory stays flat there too. Such a block is read only
// (writable() is false) and has no readable byte in front of it; the unfinished last line of
// the file, if there is one, is copied into the storage, where it gets its line end. A walk
// that matches most lines asks for the rest of the file to be read instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/io.h"

namespace sjgrep {

constexpr std::size_t scan_read_size = 256 * 1024;
// Behind the data: CR LF at most, of two bytes each in UTF-16.
constexpr std::size_t scan_spare_room = 4;

// How the line before the bytes read ended: no line (the start of the input), LF or CR LF.
enum class line_end { none, lf, crlf };

// What a scan reads of an open input: from the handle's position, or from `offset` bytes into a
// file when it is given, at most `length` bytes, the line before them ended as `before`. The
// whole input by default; a part that starts a line and ends after a line feed (or at the
// input's end) is searched as an input of its own. Reads from an offset leave the handle's
// position alone, so that the parts of one file can share its handle.
//
// With skip_binary, an input whose first binary_probe_size bytes hold a NUL byte is passed over
// unread (a file met in a walk).
struct input_part {
    static constexpr std::uint64_t at_position = UINT64_MAX;
    std::uint64_t length = UINT64_MAX;
    line_end before = line_end::none;
    bool skip_binary = false;
    std::uint64_t offset = at_position;
};

// How an input ended when it could not be read to its end.
enum class input_failure {
    none,
    read_error,  // a read failed (error() tells why)
    changed,     // the file became shorter while its mapping was searched
    no_memory,   // an allocation failed (set by the scanners, which catch it)
};

constexpr std::size_t binary_probe_size = 64 * 1024;

// What the reader does at the end of the input: the end-of-input rules on the bytes, or nothing
// (deferred) for a reader of text in another encoding, whose rules are its own.
enum class input_end_rules { apply, deferred };

// Bytes whose room is taken without being cleared: every byte is written before it is read, so
// the pages of a large room that an input never reaches are never touched (a search of an empty
// input costs no more than the few bytes it uses).
class byte_storage {
  public:
    std::uint8_t* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // Makes room for at least `size` bytes, keeping the ones held.
    void reserve(std::size_t size);

  private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
};

// Which inputs are searched in a mapping, and in blocks of what size. Below a few read sizes a
// mapping costs more than the copy it saves.
struct input_mapping {
    std::size_t min_size = 4 * scan_read_size;
    std::size_t window = 16 * scan_read_size;
};

class block_reader {
  public:
    // `storage` is the reader's for the input: reused from input to input, it is grown here
    // when it is smaller than a block. At most `part.length` bytes are read, and the input ends
    // there; `part.before` is the end of the line before the first byte read. An input of a
    // known length (a regular file, or a part of one at its start) of at least mapping.min_size
    // bytes is searched in the system's mapping of it.
    block_reader(int handle, byte_storage& storage, const input_part& part,
                 const input_mapping& mapping, input_end_rules end_rules = input_end_rules::apply);
    ~block_reader() { unmap_file(view_); }
    block_reader(const block_reader&) = delete;
    block_reader& operator=(const block_reader&) = delete;

    std::uint8_t* begin() { return data_; }
    std::uint8_t* end() { return data_ + length_; }
    // False while the block lies in a mapped file: then nothing in it may be written.
    bool writable() const { return !in_view_; }
    std::size_t length() const { return length_; }
    // The rest of a mapped file is read into the storage, for a walk that matches most of each
    // block's lines, each of which would be copied out of the mapping on its own.
    void read_rest() { reading_ = true; }

    // Moves the bytes from `keep_from` to the end of the data (the unfinished line) to the
    // start and reads the next block behind them. At the end of the input a final Ctrl-Z (0x1A)
    // is dropped and an unfinished last line gets a line end. Returns false when the input has
    // ended with nothing left to search.
    bool fill(const std::uint8_t* keep_from);
    // Whether the input has ended: the last fill gave its last bytes, if any.
    bool ended() const { return input_ended_; }
    // Under deferred rules, the end-of-input rules on the last block, once the input has ended;
    // false when nothing is left to search.
    bool apply_end_rules();

    // The input was passed over for a NUL byte in its first block (under skip_binary).
    bool binary() const { return binary_; }
    // Why the input ended before its end, if it did; the bytes of a line that a failure cut are
    // never passed on.
    input_failure failure() const { return failure_; }
    int error() const { return error_; }
    // Whether the next fill may wait for its input: a pipe, a FIFO or a terminal, whose lines
    // are searched as they arrive.
    bool may_wait() const { return stream_ && !input_ended_; }

  private:
    std::uint8_t* storage_data() { return storage_.data() + 1; }
    // The next block of the mapped file, from `keep_from` on.
    bool fill_from_view(const std::uint8_t* keep_from);
    // Copies the mapped file's last bytes, which hold no line feed, into the storage.
    bool finish_from_view(const std::uint8_t* from, std::size_t count);
    void grow_to_hold(std::size_t count);
    // The end-of-input rules on the data in the storage.
    bool end_input();
    // Under skip_binary, whether the first block holds a NUL byte in its first
    // binary_probe_size bytes: then the input is passed over.
    bool passed_over_as_binary();
    // Notes the end of the last line in [begin(), to), if one ends there.
    void note_line_end(const std::uint8_t* to);
    void complete_last_line();
    // Reads into the data area behind its bytes; false after a failed read.
    bool read_more(std::size_t wanted);
    // Ends the input for `why`, with nothing left to search; returns false.
    bool fail(input_failure why, int error);

    int handle_;
    std::uint64_t next_offset_;  // where the next read starts, or at_position
    std::uint64_t unread_;       // bytes the limit lets the reader read yet
    const bool known_length_;    // the input's length was known at its start
    // The input's length is not known: each read takes what has arrived, and only a read of
    // nothing ends the input.
    const bool stream_;
    line_end last_end_;                      // of the last complete line met so far
    std::size_t capacity_ = scan_read_size;  // bytes the storage's data area holds
    std::size_t length_ = 0;                 // bytes of data in the block
    bool input_ended_ = false;
    const input_end_rules end_rules_;
    bool probe_binary_;  // the next block is the first, and binary inputs are passed over
    bool binary_ = false;
    input_failure failure_ = input_failure::none;
    int error_ = 0;
    byte_storage& storage_;
    std::uint8_t* data_;  // the block: in the storage, or in the view
    file_view view_;
    bool from_view_ = false;        // the blocks come from the view
    bool in_view_ = false;          // the block lies in the view
    bool reading_ = false;          // the rest of the file is to be read, not viewed
    std::size_t block_offset_ = 0;  // where the block starts in the view
    std::size_t window_;            // the size of a mapped block; doubled for a longer line
    std::size_t released_ = 0;      // the view's bytes before this are let go
};

}  // namespace sjgrep
