// Block reads for the scanners: carrying the unfinished line over, growing for long lines, and
// the end-of-input rules (a last Ctrl-Z dropped, the input's own line end completing an
// unfinished last line).
#include "scan/block_reader.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/io.h"

namespace sjgrep {
namespace {
constexpr std::uint8_t ctrl_z = 0x1A;
}

block_reader::block_reader(int handle, std::vector<std::uint8_t>& storage, const input_part& part)
    : handle_(handle),
      unread_(part.length),
      last_end_(part.before),
      probe_binary_(part.skip_binary),
      storage_(storage) {
    // A size below what the vector holds keeps its room: an input after a long line reuses it.
    storage_.resize(1 + capacity_ + scan_spare_room);
    storage_[0] = '\n';
}

void block_reader::note_line_end(const std::uint8_t* to) {
    const std::uint8_t* const from = begin();
    const void* lf = find_last_byte(from, '\n', static_cast<std::size_t>(to - from));
    if (lf == nullptr) return;
    // A line feed at begin() ends an empty line: the byte before it is the storage's own LF.
    const std::uint8_t* line_feed = static_cast<const std::uint8_t*>(lf);
    last_end_ = line_feed[-1] == '\r' ? line_end::crlf : line_end::lf;
}

void block_reader::complete_last_line() {
    note_line_end(end());
    const bool crlf =
        last_end_ == line_end::none ? native_line_end_is_crlf : last_end_ == line_end::crlf;
    std::uint8_t* at = end();
    if (crlf) *at++ = '\r';
    *at++ = '\n';
    length_ = static_cast<std::size_t>(at - begin());
}

bool block_reader::fill(const std::uint8_t* keep_from) {
    note_line_end(keep_from);
    const std::size_t carried = static_cast<std::size_t>(end() - keep_from);
    if (carried > 0 && keep_from != begin()) std::memmove(begin(), keep_from, carried);
    length_ = carried;
    if (input_ended_) return false;

    if (carried > capacity_ / 2) {
        while (carried > capacity_ / 2)
            capacity_ *= 2;
        storage_.resize(1 + capacity_ + scan_spare_room);
    }
    std::size_t wanted = capacity_ - carried;
    if (wanted > unread_) wanted = static_cast<std::size_t>(unread_);
    const std::size_t got = read_handle(handle_, end(), wanted);
    length_ += got;
    unread_ -= got;
    if (probe_binary_) {
        probe_binary_ = false;
        const std::size_t probed = std::min(length_, binary_probe_size);
        if (std::memchr(begin(), '\0', probed) != nullptr) {
            binary_ = true;
            input_ended_ = true;
            length_ = 0;
            return false;
        }
    }
    if (got == wanted && unread_ > 0) return true;

    // A short read, or the limit, marks the end of the input: its last byte is the input's last
    // byte.
    input_ended_ = true;
    if (length_ > 0 && *(end() - 1) == ctrl_z) --length_;
    if (length_ > 0 && *(end() - 1) != '\n') complete_last_line();
    return length_ > 0;
}

}  // namespace sjgrep
