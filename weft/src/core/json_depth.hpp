#pragma once

#include <cstddef>

namespace weft {

// Whether JSON text opens more than `limit` arrays and objects inside each other. Counted before
// parsing, so that deep input never reaches the recursive parser; brackets inside strings do not
// count. Header-only: the web-process extension compiles the decoders that use it on its own.
template <class Bytes> bool json_nested_deeper_than(const Bytes& text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (auto byte : text) {
        char c = char(byte);
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace weft
