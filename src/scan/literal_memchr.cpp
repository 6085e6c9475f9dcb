// The literal search on one byte: memchr finds the literal's rarest byte, and the bytes around
// each place it turns up are compared with the literal.
//
// It serves one-byte literals, and every literal on targets without SSE2. Under fold_case a
// letter is looked for in both cases, each case by its own memchr, so the range is read about
// once per case; every place where the byte turns up costs a comparison of up to the literal's
// length. It reads nothing outside the range.
#include "scan/literal_internal.h"

namespace sjgrep::literal_engine {
namespace {

// The next byte at or after `from`, up to a fixed `last`, that equals one byte value: memchr,
// unless the answer of the previous call still lies ahead.
class byte_stream {
  public:
    explicit byte_stream(std::uint8_t byte) : byte_(byte) {}

    const std::uint8_t* next(const std::uint8_t* from, const std::uint8_t* last) {
        if (!exhausted_ && (found_ == nullptr || found_ < from)) {
            found_ = static_cast<const std::uint8_t*>(
                std::memchr(from, byte_, static_cast<std::size_t>(last - from) + 1));
            exhausted_ = found_ == nullptr;
        }
        return found_;
    }

  private:
    std::uint8_t byte_;
    const std::uint8_t* found_ = nullptr;
    bool exhausted_ = false;
};

// The next byte in [from, last] equal to `byte` or, under fold_case for a letter, to its other
// case.
class byte_finder {
  public:
    byte_finder(std::uint8_t byte, bool folded)
        : lower_(folded ? fold(byte) : byte),
          upper_(static_cast<std::uint8_t>(fold(byte) - 0x20)),
          two_cases_(folded && is_lower(fold(byte))) {}

    const std::uint8_t* next(const std::uint8_t* from, const std::uint8_t* last) {
        const std::uint8_t* a = lower_.next(from, last);
        if (!two_cases_) return a;
        const std::uint8_t* b = upper_.next(from, last);
        if (a == nullptr) return b;
        return b == nullptr || a < b ? a : b;
    }

  private:
    byte_stream lower_;
    byte_stream upper_;
    bool two_cases_;
};

}  // namespace

const std::uint8_t* find_by_byte(const std::uint8_t* text, std::size_t len, const std::uint8_t* lit,
                                 std::size_t lit_len, std::size_t k, bool folded) {
    byte_finder finder(lit[k], folded);
    const std::uint8_t* q = text + k;
    const std::uint8_t* const last = text + (len - lit_len) + k;  // last place for byte k
    while (q <= last) {
        q = finder.next(q, last);
        if (q == nullptr) return nullptr;
        const std::uint8_t* p = q - k;
        if (bytes_agree(p, lit, lit_len, folded)) return p;
        ++q;
    }
    return nullptr;
}

}  // namespace sjgrep::literal_engine
