// Block reads for the scanners: carrying the unfinished line over, growing for long lines, and
// the end-of-input rules (a last Ctrl-Z dropped, CR LF completing an unfinished last line).
#include "scan/block_reader.h"

#include <cstring>

#include "common/io.h"

namespace sjgrep {
namespace {
constexpr std::uint8_t ctrl_z = 0x1A;
}

block_reader::block_reader(int handle)
    : handle_(handle), storage_(1 + scan_read_size + scan_spare_room) {
    storage_[0] = '\n';
}

bool block_reader::fill(const std::uint8_t* keep_from) {
    const std::size_t carried = static_cast<std::size_t>(end() - keep_from);
    if (carried > 0 && keep_from != begin()) std::memmove(begin(), keep_from, carried);
    length_ = carried;
    if (input_ended_) return false;

    if (carried > capacity_ / 2) {
        while (carried > capacity_ / 2)
            capacity_ *= 2;
        storage_.resize(1 + capacity_ + scan_spare_room);
    }
    const std::size_t wanted = capacity_ - carried;
    const std::size_t got = read_handle(handle_, end(), wanted);
    length_ += got;
    if (got == wanted) return true;

    // A short read marks the end of the input: its last byte is the input's last byte.
    input_ended_ = true;
    if (length_ > 0 && *(end() - 1) == ctrl_z) --length_;
    if (length_ > 0 && *(end() - 1) != '\n') {
        end()[0] = '\r';
        end()[1] = '\n';
        length_ += 2;
    }
    return length_ > 0;
}

}  // namespace sjgrep
