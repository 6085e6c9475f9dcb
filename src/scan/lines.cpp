// Placeholder: the line-mode scanner is being written.
#include "scan/scan.h"

namespace sjgrep {
scan_outcome scan_lines(scan_context&, int) { return {}; }
std::size_t format_decimal(char*, std::uint64_t) { return 0; }
}  // namespace sjgrep
