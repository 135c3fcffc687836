/*
 * Decides whether the bar shows for an address and splits that address into the parts around its
 * bold middle.
 */
#include "origin_bar.hpp"

namespace weft::chrome {

std::optional<OriginBarText> origin_bar_text(const std::optional<Origin>& home,
                                             std::string_view address) {
    auto origin = origin_of(address);
    if (home && origin == home) return std::nullopt;
    if (!origin) {
        // Without a colon, npos + 1 wraps to 0 and the scheme is empty; "about:blank" gives
        // "about:".
        std::string_view scheme = address.substr(0, address.find(':') + 1);
        return OriginBarText{"", std::string(scheme), ""};
    }
    std::string text = origin->text();
    std::string before = origin->scheme + "://";
    // Relies on text() starting with the scheme, "://" and the host; what follows is the port
    // part, if there is one.
    std::string after = text.substr(before.size() + origin->host.size());
    return OriginBarText{before, origin->host, after};
}

} // namespace weft::chrome
