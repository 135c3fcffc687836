#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace weft {

// Matches `text` against a glob pattern: "*" stands for any run of characters ("/" included),
// "?" for exactly one character (code point), and a backslash takes the next character
// literally. Everything else matches itself, case-sensitively.
bool glob_match(std::string_view pattern, std::string_view text);

// Which URLs a service may be asked to open: those that match an allow pattern and no deny
// pattern.
struct UrlScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;

    bool permits(std::string_view url) const;
};

} // namespace weft
