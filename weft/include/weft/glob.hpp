#pragma once

#include <string_view>

namespace weft {

// Matches `text` against a glob pattern: "*" stands for any run of characters ("/" included),
// "?" for exactly one character (code point), and a backslash takes the next character
// literally. Everything else matches itself, case-sensitively.
bool glob_match(std::string_view pattern, std::string_view text);

} // namespace weft
