// Block reads for the scanners: carrying the unfinished line over, growing for long lines, the
// blocks of a mapped file, and the end-of-input rules (a last Ctrl-Z dropped, the input's own
// line end completing an unfinished last line).
#include "scan/block_reader.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/faults.h"

namespace sjgrep {
namespace {
constexpr std::uint8_t ctrl_z = 0x1A;
}

void byte_storage::reserve(std::size_t size) {
    if (size <= size_) return;
    if (at_fault_point(fault_point::storage_growth) != 0) throw std::bad_alloc();
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (size_ > 0) std::memcpy(larger.get(), bytes_.get(), size_);
    bytes_ = std::move(larger);
    size_ = size;
}

block_reader::block_reader(int handle, byte_storage& storage, const input_part& part,
                           const input_mapping& mapping, input_end_rules end_rules)
    : handle_(handle),
      next_offset_(part.offset),
      unread_(part.length),
      known_length_(part.length != UINT64_MAX),
      stream_(part.length == UINT64_MAX && part.offset == input_part::at_position),
      last_end_(part.before),
      end_rules_(end_rules),
      probe_binary_(part.skip_binary),
      storage_(storage),
      window_(mapping.window) {
    // Room beyond a block stays: an input after a long line reuses it.
    storage_.reserve(1 + capacity_ + scan_spare_room);
    storage_.data()[0] = '\n';
    data_ = storage_data();
    // A known length is a regular file's, searched whole from its start, where its handle
    // stands. The parts of a large file, searched side by side, are read: the page faults of
    // many threads in one mapping cost the system more than the copies of their reads.
    const bool whole_file = part.length != UINT64_MAX && part.length <= SIZE_MAX &&
                            part.offset == input_part::at_position;
    if (whole_file && part.length >= mapping.min_size &&
        map_file(handle, 0, static_cast<std::size_t>(part.length), view_)) {
        in_view_ = true;
        from_view_ = true;
        data_ = const_cast<std::uint8_t*>(view_.data);
    }
}

void block_reader::note_line_end(const std::uint8_t* to) {
    const std::uint8_t* const from = begin();
    const void* lf = find_last_byte(from, '\n', static_cast<std::size_t>(to - from));
    if (lf == nullptr) return;
    // A line feed at begin() ends an empty line: the byte before it is a line feed (the
    // storage's own, or the end of the line before a mapped block), or there is none.
    const std::uint8_t* line_feed = static_cast<const std::uint8_t*>(lf);
    last_end_ = line_feed > from && line_feed[-1] == '\r' ? line_end::crlf : line_end::lf;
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

void block_reader::grow_to_hold(std::size_t count) {
    if (count <= capacity_ / 2) return;
    while (count > capacity_ / 2)
        capacity_ *= 2;
    storage_.reserve(1 + capacity_ + scan_spare_room);
    data_ = storage_data();
}

bool block_reader::passed_over_as_binary() {
    if (!probe_binary_) return false;
    probe_binary_ = false;
    const std::size_t probed = std::min(length_, binary_probe_size);
    if (std::memchr(begin(), '\0', probed) == nullptr) return false;
    binary_ = true;
    input_ended_ = true;
    length_ = 0;
    return true;
}

bool block_reader::end_input() {
    input_ended_ = true;
    if (end_rules_ == input_end_rules::deferred) return length_ > 0;
    return apply_end_rules();
}

bool block_reader::apply_end_rules() {
    if (length_ > 0 && *(end() - 1) == ctrl_z) --length_;
    if (length_ > 0 && *(end() - 1) != '\n') complete_last_line();
    return length_ > 0;
}

bool block_reader::fail(input_failure why, int error) {
    failure_ = why;
    error_ = error;
    input_ended_ = true;
    length_ = 0;
    return false;
}

bool block_reader::read_more(std::size_t wanted) {
    const int injected = at_fault_point(fault_point::next_block, handle_);
    if (injected != 0) return fail(input_failure::read_error, injected);
    const read_result got = stream_ ? read_ready(handle_, end(), wanted)
                            : next_offset_ == input_part::at_position
                                ? read_handle(handle_, end(), wanted)
                                : read_at(handle_, end(), wanted, next_offset_);
    if (got.error != 0) return fail(input_failure::read_error, got.error);
    length_ += got.count;
    unread_ -= got.count;
    if (next_offset_ != input_part::at_position) next_offset_ += got.count;
    return true;
}

bool block_reader::fill(const std::uint8_t* keep_from) {
    if (from_view_) return fill_from_view(keep_from);
    note_line_end(keep_from);
    const std::size_t carried = static_cast<std::size_t>(end() - keep_from);
    if (carried > 0 && keep_from != begin()) std::memmove(begin(), keep_from, carried);
    length_ = carried;
    if (input_ended_) return false;

    grow_to_hold(carried);
    std::size_t wanted = capacity_ - carried;
    if (wanted > unread_) wanted = static_cast<std::size_t>(unread_);
    const std::size_t before = length_;
    if (!read_more(wanted)) return false;
    if (passed_over_as_binary()) return false;
    const std::size_t got = length_ - before;
    if (got == wanted && unread_ > 0) return true;
    // What a stream has for now is searched; only a read of nothing ends it.
    if (stream_ && got > 0) return true;
    // A file that gives fewer bytes than it had when it was opened has been cut short.
    if (known_length_ && unread_ > 0) return fail(input_failure::changed, 0);
    // A short read, or the limit, marks the end of the input: its last byte is the input's last
    // byte.
    return end_input();
}

bool block_reader::fill_from_view(const std::uint8_t* keep_from) {
    note_line_end(keep_from);
    if (input_ended_) return false;
    // The block just searched, and the bytes carried from it, were the file's only if the file
    // still holds them.
    if (view_is_stale(handle_, view_)) return fail(input_failure::changed, 0);
    const int injected = at_fault_point(fault_point::next_block, handle_);
    if (injected != 0) return fail(input_failure::read_error, injected);
    // A block without a line feed in it is carried whole: the next one is longer.
    if (keep_from == begin() && length_ > 0) window_ *= 2;
    const std::size_t offset = block_offset_ + static_cast<std::size_t>(keep_from - begin());
    release_view_range(view_, released_, offset);
    released_ = offset;
    const std::size_t rest = view_.size - offset;
    if (rest == 0) return false;
    if (reading_) {
        // The rest of the file (or of the part) is read, from the start of the unfinished line
        // on.
        next_offset_ = view_.offset + offset;
        unmap_file(view_);
        in_view_ = false;
        from_view_ = false;
        data_ = storage_data();
        length_ = 0;
        unread_ = rest;
        return fill(data_);
    }
    const std::uint8_t* const from = view_.data + offset;
    const std::size_t length = std::min(rest, window_);
    ready_view_range(view_, offset, offset + length);
    block_offset_ = offset;
    data_ = const_cast<std::uint8_t*>(from);
    length_ = length;
    if (passed_over_as_binary()) return false;
    if (length_ < rest) return true;
    // The file's last block ends at its last line feed; the bytes behind it, the unfinished
    // last line, are the next block, in the storage.
    const void* lf = find_last_byte(from, '\n', rest);
    if (lf == nullptr) return finish_from_view(from, rest);
    length_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) + 1 - from);
    return true;
}

bool block_reader::finish_from_view(const std::uint8_t* from, std::size_t count) {
    in_view_ = false;
    from_view_ = false;
    data_ = storage_data();
    grow_to_hold(count);
    std::memcpy(data_, from, count);
    length_ = count;
    if (view_is_stale(handle_, view_)) return fail(input_failure::changed, 0);
    return end_input();
}

}  // namespace sjgrep
