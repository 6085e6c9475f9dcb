// Reading an input whose text may be in another encoding than Shift-JIS (--encoding): its
// blocks as the matcher reads them, in CP932, and where each of their lines lies in the
// input's own bytes, so that what is selected is written in them.
//
// Under --encoding=sjis (the default) the reader is block_reader itself. Otherwise the input's
// form is settled from its first block (classify_text). An input in Shift-JIS is then read as
// under sjis; any other has its complete lines converted to CP932 block by block, behind a line
// feed, with the end-of-input rules applied to its own bytes (a final Ctrl-Z dropped, and in
// UTF-16 an odd last byte; an unfinished last line given the line end of the line before it,
// in its encoding); such an
// input is read, never mapped. A block of converted lines always ends at a line end, so nothing
// of it is carried to the next: what is carried is the unfinished line of the source. Where
// the request allows (source_needles), lines of the source that cannot be selected are passed
// over unconverted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_encodings.h"
#include "scan/block_reader.h"

namespace sjgrep {

// The block searched last, as the reader converted it: where it lies in the converted text and
// in the input's bytes, which hold the same lines.
struct converted_lines {
    text_form form;  // the input's, once its first block is read
    const std::uint8_t* converted_begin = nullptr;
    const std::uint8_t* converted_end = nullptr;
    const std::uint8_t* source_begin = nullptr;
    const std::uint8_t* source_end = nullptr;

    // A new block from `converted` and `source` on.
    void start_block(const std::uint8_t* converted, const std::uint8_t* source);
    // Where the line that starts at `converted_start` (or the block's end) starts in the
    // source. The lines are counted from the last one asked for, so a walk from the block's
    // start to its end costs one pass, whatever it asks.
    const std::uint8_t* source_of(const std::uint8_t* converted_start);

  private:
    const std::uint8_t* converted_at_ = nullptr;  // a line start, and that line in the source
    const std::uint8_t* source_at_ = nullptr;
};

// Literals of which every line a request selects holds one, as the text of a file in UTF-8 or
// in EUC-JP holds them: a block of such a file that holds none of them is passed over
// unconverted. Empty when the request reports lines that are not selected (or numbers them), or
// when no such literals are known.
struct source_needles {
    std::vector<std::string> utf8;
    std::vector<std::string> eucjp;

    // The needles of `encoding`; none for the other encodings.
    const std::vector<std::string>* of(text_encoding encoding) const {
        if (encoding == text_encoding::utf8) return utf8.empty() ? nullptr : &utf8;
        if (encoding == text_encoding::eucjp) return eucjp.empty() ? nullptr : &eucjp;
        return nullptr;
    }
};

// What the reader of converted text reuses from one input to the next.
struct conversion_buffers {
    byte_storage converted;
    converted_lines lines;
};

class text_reader {
  public:
    text_reader(int handle, byte_storage& storage, const input_part& part,
                const input_mapping& mapping, encoding_choice choice, const source_needles& needles,
                conversion_buffers& buffers);
    text_reader(const text_reader&) = delete;
    text_reader& operator=(const text_reader&) = delete;

    // As block_reader's.
    std::uint8_t* begin() { return converting_ ? converted_data() : source_.begin(); }
    std::uint8_t* end() { return begin() + length(); }
    bool writable() const { return converting_ || source_.writable(); }
    std::size_t length() const { return converting_ ? length_ : source_.length(); }
    void read_rest() {
        if (!converting_) source_.read_rest();
    }
    bool fill(const std::uint8_t* keep_from);
    bool binary() const { return binary_ || source_.binary(); }
    input_failure failure() const { return source_.failure(); }
    int error() const { return source_.error(); }
    bool may_wait() const { return !ended_ && source_.may_wait(); }

  private:
    std::uint8_t* converted_data() { return buffers_.converted.data() + 1; }
    text_encoding encoding() const { return buffers_.lines.form.encoding; }
    // The first fill: the input's form from its first block.
    bool first_fill();
    // Converts the complete lines the source's block holds, reading on until one is complete
    // or the input ends; false when nothing is left.
    bool convert_source();
    // At the source's end: the end-of-input rules on its last bytes; returns their new end.
    const std::uint8_t* finish_source();
    void convert_lines(const std::uint8_t* from, const std::uint8_t* to);
    // Whether the lines of [from, to) hold none of the needles of the input's encoding.
    bool passed_over(const std::uint8_t* from, const std::uint8_t* to) const;
    // Notes how the line that ends at `after` (behind its LF) ended.
    void note_line_end(const std::uint8_t* from, const std::uint8_t* after);

    block_reader source_;
    const encoding_choice choice_;
    const bool skip_binary_;
    const source_needles& needles_;
    conversion_buffers& buffers_;
    bool classified_;
    bool converting_ = false;
    bool ended_ = false;                         // everything of the source has been converted
    bool binary_ = false;                        // passed over for a NUL byte in its first block
    std::size_t length_ = 0;                     // of the converted block
    const std::uint8_t* unconverted_ = nullptr;  // in the source's block
    line_end last_end_ = line_end::none;
};

}  // namespace sjgrep
