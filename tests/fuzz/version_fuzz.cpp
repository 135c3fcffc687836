// The version parser must never crash, and whatever it accepts must print back to the same text
// and compare equal to itself.
#include "weft/semver.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto version = weft::parse_version(text);
    if (!version) return 0;
    if (weft::to_string(*version) != text) std::abort();
    if (weft::compare_precedence(*version, *version) != 0) std::abort();
    auto again = weft::parse_version(weft::to_string(*version));
    if (!again || *again != *version) std::abort();
    return 0;
}
