// The output a scanner has gathered for standard output and not yet written.
//
// Selected lines, tags, areas and headers are appended in order and written with one write per
// block; a scanner writes earlier only when the gathered bytes pass a limit (a block of short
// lines with long replacements), so memory stays flat whatever the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sjgrep {

class pending_output {
  public:
    pending_output();

    void append(const std::uint8_t* from, const std::uint8_t* to) {
        bytes_.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
    }
    void append(std::string_view text) { bytes_.append(text); }

    // Writes what is gathered to standard output. Returns false when the write failed.
    bool flush();
    // Writes only once the gathered bytes pass the limit.
    bool flush_if_full() { return bytes_.size() < flush_limit || flush(); }

  private:
    static constexpr std::size_t flush_limit = 256 * 1024;
    std::string bytes_;
};

}  // namespace sjgrep
