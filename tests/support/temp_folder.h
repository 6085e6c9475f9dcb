// A fresh folder under the system's temporary directory, removed with everything in it when
// the object goes away. Tests put the files there that must exist while code runs.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "common/win32_text.h"
#endif

namespace sjgrep::test {

// A file name of the tests (bytes: CP932 on Windows, where they become UTF-16) as a path.
inline std::filesystem::path native_name(const std::string& name) {
#ifdef _WIN32
    return std::filesystem::path(cp932_to_utf16(name));
#else
    return std::filesystem::path(name);
#endif
}

class temp_folder {
  public:
    temp_folder() {
#ifdef _WIN32
        // No mkdtemp: names from the process id, the clock and a counter, until one is new.
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            const std::string name = "sjgrep-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(GetTickCount64() % 100000) + "-" +
                                     std::to_string(counter++);
            std::error_code ec;
            if (std::filesystem::create_directory(base / name, ec)) {
                path_ = base / name;
                break;
            }
            if (attempt > 100) throw std::runtime_error("cannot make a temporary folder");
        }
#else
        std::string templ = (std::filesystem::temp_directory_path() / "sjgrep-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
#endif
    }
    ~temp_folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const {
        return path_;
    }
    std::string operator/(const std::string& name) const {
        return (path_ / name).string();
    }

  private:
    std::filesystem::path path_;
};

}  // namespace sjgrep::test
