// The mapping of converted_sink.h.
#include "scan/converted_sink.h"

namespace sjgrep {

// Maps the line's two ends through lines_, then each area by counting characters in the converted
// text and stepping over as many in the source. With two-byte converted characters that take three
// bytes in the source, an area at byte 4 of length 2 becomes one at byte 6 of length 3.
sink_step converted_sink::selected(const found_line& line) {
    tell_form();
    if (!converted()) return next_.selected(line);
    const std::uint8_t* const start = lines_.source_of(line.start);
    const std::uint8_t* const end = lines_.source_of(line.end);
    const text_encoding encoding = lines_.form.encoding;
    // Areas run from left to right: each is found from where the one before ended.
    const std::uint8_t* converted_at = line.start;
    const std::uint8_t* source_at = start;
    areas_.clear();
    for (const match_area& area : line.areas) {
        // An area without a position has nothing to map and keeps its place in the list.
        if (area.pos == nullptr) {
            areas_.push_back(area);
            continue;
        }
        // Counting only goes forward, so an area that starts before the last one's end is counted
        // from the line start again.
        if (area.pos < converted_at) {
            converted_at = line.start;
            source_at = start;
        }
        source_at = source_characters(encoding, source_at, end,
                                      converted_characters(converted_at, area.pos));
        const std::uint8_t* const area_end = source_characters(
            encoding, source_at, end, converted_characters(area.pos, area.pos + area.len));
        areas_.push_back(match_area{source_at, static_cast<std::size_t>(area_end - source_at)});
        // Both positions move together: they must stand at the same character, or every later area
        // of the line would shift.
        converted_at = area.pos + area.len;
        source_at = area_end;
    }
    return next_.selected(found_line{start, end, line.number, areas_});
}

sink_step converted_sink::selected_lines(const std::uint8_t* from, const std::uint8_t* to,
                                         std::uint64_t first_number) {
    tell_form();
    if (!converted()) return next_.selected_lines(from, to, first_number);
    // Only the two ends need mapping: lines correspond one to one, so first_number holds for the
    // source as well.
    return next_.selected_lines(lines_.source_of(from), lines_.source_of(to), first_number);
}

sink_step converted_sink::passed(const std::uint8_t* from, const std::uint8_t* to,
                                 std::uint64_t first_number) {
    tell_form();
    if (!converted()) return next_.passed(from, to, first_number);
    return next_.passed(lines_.source_of(from), lines_.source_of(to), first_number);
}

}  // namespace sjgrep
