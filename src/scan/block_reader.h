// Reading one input block by block into a buffer that both scanners share.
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
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sjgrep {

constexpr std::size_t scan_read_size = 256 * 1024;
// Behind the data: CR LF at most.
constexpr std::size_t scan_spare_room = 2;

class block_reader {
  public:
    // `storage` is the reader's for the input: reused from input to input, it is grown here
    // when it is smaller than a block.
    block_reader(int handle, std::vector<std::uint8_t>& storage);

    std::uint8_t* begin() { return storage_.data() + 1; }
    std::uint8_t* end() { return begin() + length_; }

    // Moves the bytes from `keep_from` to the end of the data (the unfinished line) to the
    // start and reads the next block behind them. At the end of the input a final Ctrl-Z (0x1A)
    // is dropped and an unfinished last line gets a line end. Returns false when the input has
    // ended with nothing left to search.
    bool fill(const std::uint8_t* keep_from);

  private:
    enum class line_end { none, lf, crlf };

    // Notes the end of the last line in [begin(), to), if one ends there.
    void note_line_end(const std::uint8_t* to);
    void complete_last_line();

    int handle_;
    line_end last_end_ = line_end::none;     // of the last complete line met so far
    std::size_t capacity_ = scan_read_size;  // bytes the data area holds
    std::size_t length_ = 0;                 // bytes of data in it
    bool input_ended_ = false;
    std::vector<std::uint8_t>& storage_;
};

}  // namespace sjgrep
