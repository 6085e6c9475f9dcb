// Holding and handing on the output of jobs that run side by side.
#include "cli/ordered_output.h"

#include "common/io.h"

namespace sjgrep {

namespace {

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
    }
    return true;
}

}  // namespace

void held_output::add(stream to, const char* bytes, std::size_t count) {
    if (pieces_.empty() || pieces_.back().to != to) pieces_.push_back(piece{to, {}});
    pieces_.back().bytes.append(bytes, count);
    size_ += count;
}

bool held_output::write_to(output_channel& target) {
    bool written = true;
    for (const piece& p : pieces_)
        written = write_piece(target, p.to, p.bytes.data(), p.bytes.size()) && written;
    pieces_.clear();
    size_ = 0;
    return written;
}

void ordered_output::wait_for_turn(std::uint64_t job) {
    std::unique_lock lock(mutex_);
    turn_came_.wait(lock, [&] { return is_turn(job); });
}

void ordered_output::end_job(std::uint64_t job, held_output& held) {
    std::unique_lock lock(mutex_);
    if (!is_turn(job)) {
        if (ended_size_ + held.size() <= limits_.ended) {
            ended_size_ += held.size();
            ended_.emplace(job, std::move(held));
            held = held_output();
            return;
        }
        turn_came_.wait(lock, [&] { return is_turn(job); });
    }
    held.write_to(target_);
    std::uint64_t next = job + 1;
    for (auto waiting = ended_.find(next); waiting != ended_.end(); waiting = ended_.find(next)) {
        ended_size_ -= waiting->second.size();
        waiting->second.write_to(target_);
        ended_.erase(waiting);
        ++next;
    }
    // Only now may the next job write: everything before it is out.
    next_.store(next, std::memory_order_release);
    lock.unlock();
    turn_came_.notify_all();
}

bool job_channel::pass(held_output::stream to, const char* bytes, std::size_t count) {
    if (!order_.is_turn(job_)) {
        held_.add(to, bytes, count);
        if (held_.size() <= order_.limits_.per_job) return !write_failed();
        order_.wait_for_turn(job_);
        return held_.write_to(order_.target_);
    }
    const bool held_written = held_.write_to(order_.target_);
    return write_piece(order_.target_, to, bytes, count) && held_written;
}

}  // namespace sjgrep
