// Holding and handing on the output of jobs that run side by side.
#include "cli/ordered_output.h"

#include "common/io.h"

namespace sjgrep {

namespace {

// Only standard output and group separators can report a failure; the two error streams count as
// written.
bool write_piece(output_channel& target, held_output::stream to, const char* bytes,
                 std::size_t count) {
    switch (to) {
        case held_output::stream::out:
            return target.out(bytes, count);
        case held_output::stream::err:
            target.err(bytes, count);
            break;
        case held_output::stream::err_exact:
            target.err_exact(bytes, count);
            break;
        case held_output::stream::group:
            return target.separate_groups(std::string_view(bytes, count));
    }
    return true;
}

}  // namespace

void held_output::add(stream to, const char* bytes, std::size_t count) {
    // Neighbouring writes to one stream share a piece: out 10 bytes, out 5, err 3 gives pieces at
    // 0 (length 15) and 15 (length 3). Separators never join, since the target decides on each one
    // separately.
    const bool joins = !pieces_.empty() && pieces_.back().to == to && to != stream::group;
    if (!joins) pieces_.push_back(piece{to, bytes_.size(), 0});
    bytes_.append(bytes, count);
    pieces_.back().length += count;
}

bool held_output::write_to(output_channel& target) {
    bool written = true;
    // The write stands before `&& written`, so a failed piece does not keep later ones, such as
    // error texts, from being tried.
    for (const piece& p : pieces_)
        written = write_piece(target, p.to, bytes_.data() + p.at, p.length) && written;
    pieces_.clear();
    bytes_.clear();
    return written;
}

bool job_channel::pass(held_output::stream to, const char* bytes, std::size_t count) {
    if (!order_.wanted(job_)) return true;
    if (!order_.is_turn(job_)) {
        held_.add(to, bytes, count);
        if (held_.size() <= order_.limits().per_job) return !order_.target().unwritable();
        order_.wait_for_turn(job_);
        // Asked again because an earlier job may have called drop_after during the wait.
        if (!order_.wanted(job_)) {
            held_.discard();
            return true;
        }
        return held_.write_to(order_.target());
    }
    // Bytes held from before the turn must go first; once they are out, this writes nothing.
    const bool held_written = held_.write_to(order_.target());
    return write_piece(order_.target(), to, bytes, count) && held_written;
}

}  // namespace sjgrep
