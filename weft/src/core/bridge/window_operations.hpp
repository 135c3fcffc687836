/*
 * Names the operations pages can ask of web views and of windows, and binds each table to the
 * service name that capabilities use. The catalogue (catalogue.cpp) turns such records into its
 * run-time lists: an entry granted by default joins the service's default set, and one marked
 * not_yet is also listed as not carried out. All of it is a compile-time constant, so there is no
 * state to set up.
 */
#pragma once

// Windows and their web views: handlers in window_operations.cpp. A page may read what concerns
// its window by default; changes to windows and web views are not carried out yet.
#include "core/bridge/service_declaration.hpp"

namespace weft::bridge {

// A capability rule is matched against these names once its dashes are underscores:
// "webview:allow-set-webview-size" finds "set_webview_size". Renaming an entry therefore makes
// capabilities that use the old name fail to resolve.
inline constexpr DeclaredOperation webview_operations[] = {
    by_default("get_all_webviews"),
    by_default("webview_position"),
    by_default("webview_size"),
    by_default("internal_toggle_devtools"),
    on_request("create_webview", not_yet),
    on_request("create_webview_window", not_yet),
    on_request("webview_close", not_yet),
    on_request("webview_show", not_yet),
    on_request("webview_hide", not_yet),
    on_request("set_webview_size", not_yet),
    on_request("set_webview_position", not_yet),
    on_request("set_webview_focus", not_yet),
    on_request("set_webview_zoom", not_yet),
    on_request("clear_all_browsing_data", not_yet),
    on_request("reparent", not_yet),
};
inline constexpr DeclaredService webview_service{"webview", webview_operations};

// An entry added with by_default reaches each capability that names "window:default", without its
// declaration changing. The default entries are not all reads: internal_toggle_maximize is among
// them, while maximize and unmaximize need a permission of their own.
inline constexpr DeclaredOperation window_operations[] = {
    by_default("get_all_windows"),
    by_default("current_monitor"),
    by_default("primary_monitor"),
    by_default("available_monitors"),
    by_default("monitor_from_point"),
    by_default("scale_factor"),
    by_default("cursor_position"),
    by_default("inner_position"),
    by_default("outer_position"),
    by_default("inner_size"),
    by_default("outer_size"),
    by_default("title"),
    by_default("theme"),
    by_default("is_always_on_top"),
    by_default("is_closable"),
    by_default("is_decorated"),
    by_default("is_enabled"),
    by_default("is_focused"),
    by_default("is_fullscreen"),
    by_default("is_maximizable"),
    by_default("is_maximized"),
    by_default("is_minimizable"),
    by_default("is_minimized"),
    by_default("is_resizable"),
    by_default("is_visible"),
    by_default("activity_name"),
    by_default("scene_identifier"),
    by_default("internal_toggle_maximize"),
    on_request("create", not_yet),
    on_request("close", not_yet),
    on_request("destroy", not_yet),
    on_request("show", not_yet),
    on_request("hide", not_yet),
    on_request("set_title", not_yet),
    on_request("set_size", not_yet),
    // Where the display cannot place windows or keep them above or below others, pages are told
    // so (display_refusal, operations.hpp).
    on_request("set_position", not_yet),
    on_request("set_min_size", not_yet),
    on_request("set_max_size", not_yet),
    on_request("maximize", not_yet),
    on_request("unmaximize", not_yet),
    on_request("minimize", not_yet),
    on_request("unminimize", not_yet),
    on_request("set_fullscreen", not_yet),
    on_request("set_focus", not_yet),
    on_request("set_resizable", not_yet),
    on_request("set_decorations", not_yet),
    on_request("set_always_on_top", not_yet),
    on_request("set_always_on_bottom", not_yet),
    on_request("set_enabled", not_yet),
    on_request("center", not_yet),
    on_request("start_dragging", not_yet),
    on_request("set_theme", not_yet),
    on_request("set_icon", not_yet),
};
inline constexpr DeclaredService window_service{"window", window_operations};

} // namespace weft::bridge
