// A suggested download name is hostile input. Whatever it is, the safe name must be one
// non-empty, valid UTF-8 path component within the length cap, with no control characters,
// no leading dot, and stable when made safe again.
#include "core/chrome/download_name.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view suggested(reinterpret_cast<const char*>(data), size);
    auto name = weft::downloads::safe_download_name(suggested);
    if (name.empty() || name.size() > weft::downloads::max_name_bytes) std::abort();
    if (name.front() == '.' || name.front() == ' ' || name.back() == '.') std::abort();
    if (!valid_utf8(name)) std::abort();
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') std::abort();
    }
    if (weft::downloads::safe_download_name(name) != name) std::abort();
    auto numbered = weft::downloads::numbered_name(name, 4294967295u);
    if (numbered.size() > name.size() + 13) std::abort();
    return 0;
}
