// Test support: an output channel that keeps the printer's bytes in memory, standard output and
// standard error apart. The bytes are the printer's own: no text-mode CR is put before a LF.
#pragma once

#include <cstddef>
#include <string>

#include "cli/printer.h"

namespace sjgrep::test {

class memory_channel final : public output_channel {
  public:
    bool out(const char* bytes, std::size_t count) override {
        out_text.append(bytes, count);
        return true;
    }
    void err(const char* bytes, std::size_t count) override { err_text.append(bytes, count); }
    void err_exact(const char* bytes, std::size_t count) override { err_text.append(bytes, count); }
    bool unwritable() const override { return false; }

    std::string out_text;
    std::string err_text;
};

}  // namespace sjgrep::test
