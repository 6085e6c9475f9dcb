// Counting the line feeds of a run of lines, for the line numbers of tags and the counts of
// lines that the prefilter passes over whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sjgrep {

std::size_t count_line_feeds(const std::uint8_t* from, const std::uint8_t* to);

}  // namespace sjgrep
