// What is wrong with an expression that does not compile, said as grep style says it: the
// reason, the expression's number and, where a character is at fault, its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sjgrep {

// The message for expression `number` (from 1), of text `text`, whose compile left `code` in
// re_error: "sjgrep: unmatched ( in expression 1 at character 1" and the like, LF-ended.
std::string expression_error(std::string_view text, int number, std::int16_t code);

}  // namespace sjgrep
