// Placeholder: the equivalence tables are being written.
#include "equiv/equiv.h"

namespace sjgrep {
const char* const case_table = "";
const char* const fuzzy_table = "";
}  // namespace sjgrep
