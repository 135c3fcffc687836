#include "weft/glob.hpp"

#include <algorithm>

namespace weft {
namespace {

// Length of the UTF-8 sequence that starts with `lead`; stray bytes count as one character.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::size_t character_length(std::string_view text, std::size_t at) {
    return std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
}

} // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    // Where to resume after the last "*": the pattern just past it and the text it has eaten.
    std::size_t star_p = std::string_view::npos;
    std::size_t star_t = 0;

    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = ++p;
            star_t = t;
            continue;
        }
        if (p < pattern.size()) {
            if (pattern[p] == '?') {
                ++p;
                t += character_length(text, t);
                continue;
            }
            std::size_t literal = p;
            if (pattern[p] == '\\' && p + 1 < pattern.size()) literal = p + 1;
            if (pattern[literal] == text[t]) {
                p = literal + 1;
                ++t;
                continue;
            }
        }
        if (star_p == std::string_view::npos) return false;
        // Let the last "*" eat one more character and try again from there.
        star_t += character_length(text, star_t);
        t = star_t;
        p = star_p;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace weft
