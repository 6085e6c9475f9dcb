// Fuzz target: the literal set against a plain loop over its strings.
//
// Input: byte 0 selects fold_ascii (bit 0) and the row budget (bits 1 and 2: one full row, a
// few, or all), byte 1 the number of strings (1 to 16); then each string as a length byte (1 to
// 8 bytes follow) and its bytes; the rest is the text. Every occurrence must be reported, in
// the order of their ends and the longer first at one end, and the first end found, exactly as
// the loop finds them. The text is a copy of exactly its bytes, so that under ASan a read behind
// it is an error.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "scan/literal_set.h"

using namespace sjgrep;

namespace {

std::uint8_t folded(std::uint8_t b, bool fold_ascii) {
    return fold_ascii && b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 0x20) : b;
}

using occurrence = std::tuple<std::size_t, std::size_t, std::uint32_t>;  // end, -length, string

std::vector<occurrence> plain_loop(const std::vector<std::uint8_t>& text,
                                   const std::vector<std::string>& strings, bool fold_ascii) {
    std::vector<occurrence> found;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const std::string& s = strings[i];
        for (std::size_t at = 0; at + s.size() <= text.size(); ++at) {
            std::size_t k = 0;
            while (k < s.size() && folded(text[at + k], fold_ascii) ==
                                       folded(static_cast<std::uint8_t>(s[k]), fold_ascii))
                ++k;
            if (k == s.size())
                found.emplace_back(at + s.size() - 1, 0 - s.size(), static_cast<std::uint32_t>(i));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool fold_ascii = (data[0] & 1) != 0;
    const std::size_t budgets[] = {0, 100, 1000, literal_set::default_row_budget};
    const std::size_t budget = budgets[(data[0] >> 1) & 3];
    const std::size_t count = 1 + data[1] % 16;
    std::size_t at = 2;
    std::vector<std::string> strings;
    while (strings.size() < count && at < size) {
        const std::size_t length = 1 + data[at++] % 8;
        if (size - at < length) return 0;
        strings.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    if (strings.size() < count) return 0;
    const std::vector<std::uint8_t> text(data + at, data + size);

    const std::vector<std::string_view> views(strings.begin(), strings.end());
    const literal_set set(views, fold_ascii, budget);
    const std::uint8_t* begin = text.data();
    std::vector<occurrence> got;
    set.for_each(begin, begin + text.size(), [&](const std::uint8_t* start, std::uint32_t string) {
        const std::size_t length = strings[string].size();
        got.emplace_back(static_cast<std::size_t>(start - begin) + length - 1, 0 - length, string);
        return true;
    });
    const std::vector<occurrence> expected = plain_loop(text, strings, fold_ascii);
    if (got != expected) std::abort();
    const std::uint8_t* first = set.find_end(begin, begin + text.size());
    if (first != (expected.empty() ? nullptr : begin + std::get<0>(expected.front()))) std::abort();
    return 0;
}
