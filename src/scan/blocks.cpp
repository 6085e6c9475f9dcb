// Placeholder: the block-mode scanner is being written.
#include "scan/scan.h"

namespace sjgrep {
scan_outcome scan_blocks(scan_context& ctx, int handle) { return scan_lines(ctx, handle); }
}  // namespace sjgrep
