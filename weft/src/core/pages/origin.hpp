#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weft {

// The origin of a page address: scheme, host and port, with the scheme's default port filled
// in. Two addresses are same-origin when their origins are equal.
struct Origin {
    std::string scheme; // lower case
    std::string host;   // lower case; an IPv6 address keeps its brackets
    std::uint16_t port = 0;

    // "scheme://host:port", leaving out a port that is the scheme's default.
    std::string text() const;
    bool operator==(const Origin&) const = default;
};

// The origin of an absolute hierarchical address ("https://user@Host:443/x" gives
// https://host:443), or of the address inside a "blob:" address. None for addresses whose
// origin is opaque (about:, data:, javascript:, mailto:, ...) and for malformed text.
std::optional<Origin> origin_of(std::string_view address);

// Whether a page at `address` is on `home`: false for opaque origins.
bool is_same_origin(std::string_view address, const Origin& home);

} // namespace weft
