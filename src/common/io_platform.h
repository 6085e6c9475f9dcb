// Between the portable part of the file services (text_mode.cpp) and each platform's part.
#pragma once

namespace sjgrep {

// A write to a handle failed: write_failed() says so from now on.
void note_write_failure();

}  // namespace sjgrep
