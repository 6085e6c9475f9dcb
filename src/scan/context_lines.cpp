// Keeping and reporting the lines around the selections.
#include "scan/context_lines.h"

#include <cstring>

#include "common/bytes.h"
#include "scan/line_walk.h"

namespace sjgrep {

// Appends one line to the places kept, dropping the oldest once before_ are held, so kept_ runs in
// line order and never exceeds before_.
void context_lines::keep(const std::uint8_t* start, const std::uint8_t* end, std::uint64_t number) {
    // With before_ at 0 the size test below would hold on an empty deque, and pop_front there is
    // undefined.
    if (before_ == 0) return;
    if (kept_.size() == before_) kept_.pop_front();
    kept_.push_back(kept_line{start, end, number});
}

line_step context_lines::report_kept(scan_run& run) {
    for (const kept_line& line : kept_) {
        if (run.pass(line.start, line.end, line.number) == line_step::stop) return line_step::stop;
    }
    // Cleared only once every line is passed on: the pointers lead into the current block and must
    // not outlive it.
    kept_.clear();
    return line_step::next;
}

line_step context_lines::unselected(scan_run& run, const std::uint8_t* start,
                                    const std::uint8_t* end, std::uint64_t number) {
    // An owed line is reported at once and not kept, so it does not come again before the next
    // selection.
    if (owed_ > 0) {
        --owed_;
        return run.pass(start, end, number);
    }
    keep(start, end, number);
    return line_step::next;
}

line_step context_lines::unselected_lines(scan_run& run, const std::uint8_t* from,
                                          const std::uint8_t* to, std::uint64_t first_number,
                                          std::uint64_t count) {
    // The lines owed after the last selection, reported together.
    const std::uint8_t* rest = from;
    std::uint64_t owed_here = 0;
    // Each memchr finds a line feed because the run holds whole lines, the last one ending at
    // `to`.
    while (owed_ > 0 && rest < to) {
        rest = static_cast<const std::uint8_t*>(
                   std::memchr(rest, '\n', static_cast<std::size_t>(to - rest))) +
               1;
        --owed_;
        ++owed_here;
    }
    if (owed_here > 0 && run.pass(from, rest, first_number) == line_step::stop)
        return line_step::stop;
    // The last lines of the run are kept, found from its end.
    if (before_ == 0) return line_step::next;
    // `count` still includes the owed lines reported above, so a short run may keep one of them
    // again; the sink keeps no line twice.
    const std::uint64_t wanted = count < before_ ? count : before_;
    const std::uint8_t* end = to;
    std::deque<kept_line> last;
    for (std::uint64_t k = 0; k < wanted; ++k) {
        // The search leaves out end - 1, the line's own line feed, and so finds the one before it;
        // none means the line starts at `from`.
        const void* lf = find_last_byte(from, '\n', static_cast<std::size_t>(end - 1 - from));
        const std::uint8_t* start = lf ? static_cast<const std::uint8_t*>(lf) + 1 : from;
        last.push_front(kept_line{start, end, first_number + count - 1 - k});
        end = start;
    }
    for (const kept_line& line : last)
        keep(line.start, line.end, line.number);
    return line_step::next;
}

}  // namespace sjgrep
