// Fuzz target: find_literal against a naive search, on every search path.
//
// Input: byte 0 selects fold_case and completes_cut_literals, byte 1 the literal's length, then the
// literal, then the text, which is searched for that literal and for a fixed one holding a
// double-byte character and letters, and without its last byte for the first. An occurrence
// that lies wholly inside the range must be found exactly as a naive search finds it; an
// earlier answer is allowed only for an occurrence that runs past the range's end (one that
// the literal, begun again behind the range, would complete). Each search gets a copy of
// exactly the range, so that under ASan a read behind it is an error.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scan/literal_search.h"

using namespace sjgrep;

namespace {

std::uint8_t fold(std::uint8_t b) {
    return (b >= 'A' && b <= 'Z') ? b + 0x20 : b;
}

const std::uint8_t* naive(const std::uint8_t* text, std::size_t length, const char* literal,
                          bool fold_case) {
    std::size_t n = std::strlen(literal);
    if (length == 0) return nullptr;
    if (n == 0) return text;
    for (std::size_t i = 0; i + n <= length; ++i) {
        std::size_t k = 0;
        while (k < n) {
            std::uint8_t a = text[i + k], b = static_cast<std::uint8_t>(literal[k]);
            if (fold_case ? fold(a) != fold(b) : a != b) break;
            ++k;
        }
        if (k == n) return text + i;
    }
    return nullptr;
}

void check(const literal_search& search, const std::uint8_t* text, std::size_t length,
           const char* literal) {
    const std::vector<std::uint8_t> range(text, text + length);
    const std::uint8_t* got =
        find_literal(search, range.data(), plan_literal(search, literal), length);
    const std::uint8_t* want = naive(range.data(), length, literal, search.fold_case);
    if (got == want) return;
    std::size_t n = std::strlen(literal);
    if (got == nullptr) std::abort();
    if (got < range.data() || got >= range.data() + length) std::abort();
    if (want != nullptr && got > want) std::abort();
    if (static_cast<std::size_t>(got - range.data()) + n <= length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    literal_search search;
    search.fold_case = (data[0] & 1) != 0;
    search.completes_cut_literals = ((data[0] >> 1) & 1) != 0;
    std::size_t lit_len = data[1] % 100;
    if (size < 2 + lit_len) return 0;
    std::vector<char> literal(data + 2, data + 2 + lit_len);
    literal.push_back(0);
    literal.resize(std::strlen(literal.data()) + 1);

    const char* other = "\x82\xA0xyzzyAB";
    const std::uint8_t* text = data + 2 + lit_len;
    std::size_t length = size - 2 - lit_len;
    check(search, text, length, literal.data());
    check(search, text, length, other);
    if (length > 0) check(search, text, length - 1, literal.data());
    return 0;
}
