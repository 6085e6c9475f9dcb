// The conversions of encoding.h through iconv. Each direction keeps one conversion descriptor per
// thread (a descriptor holds the state of its conversion, so threads cannot share one), opened on
// the thread's first use and closed when the thread ends. Output grows as needed; nothing is read
// past the given text.
#include <errno.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>

#include "common/encoding.h"
#include "common/utf8.h"

namespace sjgrep {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

class converter {
  public:
    converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) std::abort();  // the C library lacks CP932
    }
    ~converter() { iconv_close(cd_); }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

iconv_t to_cp932() {
    thread_local converter cd("CP932", "UTF-8");
    return cd.get();
}

iconv_t to_utf8() {
    thread_local converter cd("UTF-8", "CP932");
    return cd.get();
}

// One iconv call over what is left of `in`, growing `out`; returns errno of the stop (0 when
// all of the input was converted).
int convert(iconv_t cd, const char*& in, std::size_t& in_left, std::string& out) {
    for (;;) {
        const std::size_t used = out.size();
        const std::size_t room = in_left * 4 + 16;
        out.resize(used + room);
        char* dst = out.data() + used;
        std::size_t dst_left = room;
        char* src = const_cast<char*>(in);
        const std::size_t r = iconv(cd, &src, &in_left, &dst, &dst_left);
        const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
        in = src;
        out.resize(used + (room - dst_left));
        if (error != E2BIG) return error;
    }
}

}  // namespace

bool append_utf8_as_cp932(std::string_view text, std::string& out) {
    iconv(to_cp932(), nullptr, nullptr, nullptr, nullptr);
    const char* in = text.data();
    std::size_t in_left = text.size();
    return convert(to_cp932(), in, in_left, out) == 0;
}

void append_cp932_as_utf8(std::string_view text, std::string& out) {
    const char* in = text.data();
    std::size_t in_left = text.size();
    for (;;) {
        iconv(to_utf8(), nullptr, nullptr, nullptr, nullptr);
        if (convert(to_utf8(), in, in_left, out) == 0) return;
        // A byte that starts no character, or a character cut by the end: one U+FFFD for the
        // byte, and the conversion goes on behind it.
        out.append(replacement_character);
        ++in;
        --in_left;
        if (in_left == 0) return;
    }
}

void append_name_as_utf8(std::string_view name, std::string& out) {
    if (is_valid_utf8(name)) {
        out.append(name);
        return;
    }
    append_cp932_as_utf8(name, out);
}

bool locale_is_utf8() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && *name != '\0') break;
    }
    if (name == nullptr) return false;
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return false;
    std::string charset;
    for (const char* p = dot + 1; *p != '\0' && *p != '@'; ++p) {
        if (*p == '-') continue;
        charset.push_back(static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p));
    }
    return charset == "utf8";
}

}  // namespace sjgrep
