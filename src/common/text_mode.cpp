// What the file services do the same way on every platform, over the platform's own raw reads
// and writes: the text or binary mode of each handle, the translation of text mode (a CR put
// before each LF written; every CR dropped and the data ended at a Ctrl-Z on reading), and the
// memory of a failed write; and the read of what is left of an input.
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "common/io.h"
#include "common/io_platform.h"

namespace sjgrep {
namespace {

// Text mode per handle. Handles beyond the vector are binary (opened files). Only the thread
// that writes the output changes it, before any searching thread starts.
std::vector<bool> g_text_mode = {false, true, true};
// Read by searching threads to stop early; set by the thread that writes.
std::atomic<bool> g_write_failed{false};

bool text_mode(int handle) {
    return handle >= 0 && static_cast<std::size_t>(handle) < g_text_mode.size() &&
           g_text_mode[handle];
}

}  // namespace

void note_write_failure() {
    g_write_failed.store(true, std::memory_order_relaxed);
}

std::size_t read_text(int handle, void* dst, std::size_t count) {
    char* out = static_cast<char*>(dst);
    std::size_t stored = 0;
    char chunk[4096];
    while (stored < count) {
        std::size_t want = count - stored;
        if (want > sizeof chunk) want = sizeof chunk;
        const std::size_t got = read_handle(handle, chunk, want).count;
        for (std::size_t i = 0; i < got; ++i) {
            if (chunk[i] == 0x1A) return stored;
            if (chunk[i] != '\r') out[stored++] = chunk[i];
        }
        if (got < want) break;
    }
    return stored;
}

bool read_to_end(int handle, std::string& text) {
    char chunk[16384];
    read_result got;
    do {
        got = read_handle(handle, chunk, sizeof chunk);
        text.append(chunk, got.count);
    } while (got.count == sizeof chunk && got.error == 0);
    errno = got.error;
    return got.error == 0;
}

bool write_handle(int handle, const void* src, std::size_t count) {
    const char* p = static_cast<const char*>(src);
    if (!text_mode(handle)) return write_exact(handle, p, count);
    std::vector<char> translated;
    translated.reserve(count + count / 8 + 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (p[i] == '\n') translated.push_back('\r');
        translated.push_back(p[i]);
    }
    return write_exact(handle, translated.data(), translated.size());
}

void set_binary_mode(int handle, bool binary) {
    if (handle < 0) return;
    if (static_cast<std::size_t>(handle) >= g_text_mode.size()) {
        if (binary) return;
        g_text_mode.resize(handle + 1, false);
    }
    g_text_mode[handle] = !binary;
}

bool is_binary_mode(int handle) {
    return !text_mode(handle);
}

bool write_failed() {
    return g_write_failed.load(std::memory_order_relaxed);
}

void reset_io_state() {
    g_text_mode = {false, true, true};
    g_write_failed.store(false, std::memory_order_relaxed);
}

}  // namespace sjgrep
