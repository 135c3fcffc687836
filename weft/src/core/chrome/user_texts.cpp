/*
 * Fills text patterns in one left-to-right pass; inserted values are not scanned again, so a
 * percent sign in a file name stays as it is.
 */
#include "user_texts.hpp"

namespace weft::texts {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size());
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A percent sign at the very end has no kind to read and is copied.
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        char kind = pattern[i + 1];
        if (kind == '%') {
            out += '%';
            ++i;
        } else if (kind == 's' || kind == 'u') {
            if (next != values.end()) out += *next++;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace weft::texts
