#pragma once

#include "core/pages/origin.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace weft::chrome {

// What the slim bar above a page says: where the page is, in three parts, the middle one (the
// host, or the scheme of an address with no origin of its own) set in bold.
struct OriginBarText {
    std::string before;
    std::string bold;
    std::string after;
};

// The bar for a page committed at `address` in a window whose site is `home`: none while the
// page is on its home (the bar hides), else "scheme://" "host" ":port". A window with no home
// (one that a page opened) always shows it.
std::optional<OriginBarText> origin_bar_text(const std::optional<Origin>& home,
                                             std::string_view address);

// The bar's button back to the home address, where the window has a home.
inline bool origin_bar_offers_home(const std::optional<Origin>& home) {
    return home.has_value();
}

} // namespace weft::chrome
