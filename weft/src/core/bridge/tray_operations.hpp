/*
 * Declares the tray service for the operation table: the list of operation names, each entered
 * through by_default, is bound to the service name "tray", and tray_operations.cpp registers its
 * handlers against that declaration through Handlers<tray_service>.
 */
#pragma once

// The tray service: handlers in tray_operations.cpp.
#include "core/bridge/service_declaration.hpp"

namespace weft::bridge {

inline constexpr DeclaredOperation tray_operations[] = {
    by_default("new"),
    by_default("get_by_id"),
    by_default("remove_by_id"),
    by_default("set_icon"),
    by_default("set_icon_as_template"),
    by_default("set_icon_with_as_template"),
    by_default("set_menu"),
    by_default("set_title"),
    by_default("set_tooltip"),
    by_default("set_visible"),
    by_default("set_show_menu_on_left_click"),
    by_default("set_temp_dir_path"),
};
inline constexpr DeclaredService tray_service{"tray", tray_operations};

} // namespace weft::bridge
