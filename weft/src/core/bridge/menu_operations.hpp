/*
 * Lists, as constant data, the menu operations that a page may call. Every entry is in the default
 * permission set and marked as carried out, so each name can have a handler bound to it.
 */
#pragma once

// The menu service: handlers in menu_operations.cpp.
#include "core/bridge/service_declaration.hpp"

namespace weft::bridge {

// Handler names are checked against this table at compile time, so a new operation needs its entry
// here before its handler builds.
inline constexpr DeclaredOperation menu_operations[] = {
    by_default("new"),
    by_default("create_default"),
    by_default("get"),
    by_default("append"),
    by_default("prepend"),
    by_default("insert"),
    by_default("remove"),
    by_default("remove_at"),
    by_default("items"),
    by_default("text"),
    by_default("set_text"),
    by_default("is_enabled"),
    by_default("set_enabled"),
    by_default("is_checked"),
    by_default("set_checked"),
    by_default("set_accelerator"),
    by_default("set_icon"),
    by_default("popup"),
    by_default("set_as_app_menu"),
    by_default("set_as_window_menu"),
    by_default("set_as_help_menu_for_macos"),
    by_default("set_as_windows_menu_for_macos"),
};
inline constexpr DeclaredService menu_service{"menu", menu_operations};

} // namespace weft::bridge
