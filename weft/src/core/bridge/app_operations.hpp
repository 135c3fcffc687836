#pragma once

// The application service: what pages may learn of the application, and its event listeners.
// Its handlers are in app_operations.cpp.
#include "core/bridge/service_declaration.hpp"

namespace weft::bridge {

inline constexpr DeclaredOperation app_operations[] = {
    by_default("name"),
    by_default("version"),
    by_default("identifier"),
    by_default("weft_version"),
    by_default("bundle_type"),
    by_default("supports_multiple_windows"),
    by_default("register_listener"),
    by_default("remove_listener"),
    on_request("app_show", not_yet),
    on_request("app_hide", not_yet),
    on_request("set_app_theme", not_yet),
    on_request("default_window_icon", not_yet),
};
inline constexpr DeclaredService app_service{"app", app_operations};

} // namespace weft::bridge
