// Points at which a test build of the program changes the world it runs in (a file truncated,
// replaced or turned into a FIFO while it is searched; a read, a thread start or an allocation
// that fails), so that the tests of a changing or failing system cause the change at a known
// moment instead of racing a second process against the search. The program itself sets no
// hook: each point then costs the test of a null pointer.
#pragma once

namespace sjgrep {

enum class fault_point {
    opening,         // a file is about to be opened: `path` (in the directory `handle`, if not -1)
    opened,          // a file was opened: `path`, `handle`
    next_block,      // the next block of the input on `handle` is about to be read or viewed
    thread_start,    // a worker thread is about to be started
    storage_growth,  // the block storage is about to grow
};

// Returns 0 to go on, or an errno value with which the operation at that point fails.
using fault_hook = int (*)(fault_point point, int handle, const char* path);

void set_fault_hook(fault_hook hook);

// What the hook says at this point: 0 (go on) when none is set.
int at_fault_point(fault_point point, int handle = -1, const char* path = nullptr);

}  // namespace sjgrep
