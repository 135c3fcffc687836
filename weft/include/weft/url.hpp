#pragma once

#include "weft/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace weft {

// An absolute URL split into its RFC 3986 components. Scheme and host are lower-cased;
// everything else is kept as written.
struct Url {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    std::string text() const;
    bool operator==(const Url&) const = default;
};

// Accepts absolute URLs with an authority ("scheme://host[:port]/path?query#fragment") and
// the opaque forms "mailto:..." and "tel:...". Rejects spaces, control characters and
// malformed ports.
Result<Url> parse_url(std::string_view text);

} // namespace weft
