#pragma once

// The link-opening service, which the program registers: handlers in opener_operations.cpp.
#include "core/bridge/service_declaration.hpp"

namespace weft::bridge {

inline constexpr DeclaredOperation opener_operations[] = {
    by_default("open_url"),
    by_default("reveal_path"),
    on_request("open_path", not_yet),
};
// The default scope lets a page open mail, telephone and web addresses.
inline constexpr std::string_view opener_default_urls[] = {"mailto:*", "tel:*", "http://*",
                                                           "https://*"};
inline constexpr DeclaredService opener_service{"opener", opener_operations, opener_default_urls,
                                                true};

} // namespace weft::bridge
