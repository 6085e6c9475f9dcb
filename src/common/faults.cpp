// The hook of the test seam: set once by a test build before the run starts, read after.
#include "common/faults.h"

#include <atomic>

namespace sjgrep {
namespace {
std::atomic<fault_hook> g_hook{nullptr};
}

void set_fault_hook(fault_hook hook) {
    g_hook.store(hook, std::memory_order_release);
}

int at_fault_point(fault_point point, int handle, const char* path) {
    const fault_hook hook = g_hook.load(std::memory_order_acquire);
    return hook == nullptr ? 0 : hook(point, handle, path);
}

}  // namespace sjgrep
