#include "weft/catalogue.hpp"

#include <algorithm>

namespace weft {

bool CatalogueService::has_operation(std::string_view operation) const {
    return std::ranges::find(operations, operation) != operations.end();
}

bool CatalogueService::carries_out(std::string_view operation) const {
    return carried_out &&
           std::ranges::find(default_operations, operation) != default_operations.end() &&
           std::ranges::find(not_carried_out, operation) == not_carried_out.end();
}

namespace {

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Default sets grant what a page may safely read or do to itself; changes to windows, web views
// and the application are left out of them.
std::vector<CatalogueService> build_catalogue() {
    std::vector<CatalogueService> out;

    std::vector<std::string> app_default = {"name",
                                            "version",
                                            "identifier",
                                            "weft_version",
                                            "bundle_type",
                                            "supports_multiple_windows",
                                            "register_listener",
                                            "remove_listener"};
    out.push_back(
        {"app",
         join(app_default, {"app_show", "app_hide", "set_app_theme", "default_window_icon"}),
         app_default,
         {}});

    std::vector<std::string> event_default = {"emit", "emit_to", "listen", "unlisten"};
    out.push_back({"event", event_default, event_default, {}});

    std::vector<std::string> image_default = {"from_bytes", "from_path", "new", "rgba", "size"};
    out.push_back({"image", image_default, image_default, {}});

    std::vector<std::string> menu_default = {"new",
                                             "create_default",
                                             "get",
                                             "append",
                                             "prepend",
                                             "insert",
                                             "remove",
                                             "remove_at",
                                             "items",
                                             "text",
                                             "set_text",
                                             "is_enabled",
                                             "set_enabled",
                                             "is_checked",
                                             "set_checked",
                                             "set_accelerator",
                                             "set_icon",
                                             "popup",
                                             "set_as_app_menu",
                                             "set_as_window_menu",
                                             "set_as_help_menu_for_macos",
                                             "set_as_windows_menu_for_macos"};
    out.push_back({"menu", menu_default, menu_default, {}});

    std::vector<std::string> opener_default = {"open_url", "reveal_path"};
    out.push_back({"opener",
                   join(opener_default, {"open_path"}),
                   opener_default,
                   {.allow = {{.url = "mailto:*"},
                              {.url = "tel:*"},
                              {.url = "http://*"},
                              {.url = "https://*"}},
                    .deny = {}}});

    std::vector<std::string> path_default = {
        "basename", "dirname",   "extname", "is_absolute",
        "join",     "normalize", "resolve", "resolve_directory"};
    out.push_back({"path", path_default, path_default, {}});

    out.push_back({"resources", {"close"}, {"close"}, {}});

    std::vector<std::string> tray_default = {"new",
                                             "get_by_id",
                                             "remove_by_id",
                                             "set_icon",
                                             "set_icon_as_template",
                                             "set_icon_with_as_template",
                                             "set_menu",
                                             "set_title",
                                             "set_tooltip",
                                             "set_visible",
                                             "set_show_menu_on_left_click",
                                             "set_temp_dir_path"};
    out.push_back({"tray", tray_default, tray_default, {}});

    std::vector<std::string> webview_default = {"get_all_webviews", "webview_position",
                                                "webview_size", "internal_toggle_devtools"};
    out.push_back(
        {"webview",
         join(webview_default,
              {"create_webview", "create_webview_window", "webview_close", "webview_show",
               "webview_hide", "set_webview_size", "set_webview_position", "set_webview_focus",
               "set_webview_zoom", "clear_all_browsing_data", "reparent"}),
         webview_default,
         {}});

    std::vector<std::string> window_default = {"get_all_windows",
                                               "current_monitor",
                                               "primary_monitor",
                                               "available_monitors",
                                               "monitor_from_point",
                                               "scale_factor",
                                               "cursor_position",
                                               "inner_position",
                                               "outer_position",
                                               "inner_size",
                                               "outer_size",
                                               "title",
                                               "theme",
                                               "is_always_on_top",
                                               "is_closable",
                                               "is_decorated",
                                               "is_enabled",
                                               "is_focused",
                                               "is_fullscreen",
                                               "is_maximizable",
                                               "is_maximized",
                                               "is_minimizable",
                                               "is_minimized",
                                               "is_resizable",
                                               "is_visible",
                                               "activity_name",
                                               "scene_identifier",
                                               "internal_toggle_maximize"};
    out.push_back(
        {"window",
         join(window_default,
              {"create",        "close",           "destroy",           "show",
               "hide",          "set_title",       "set_size",          "set_position",
               "set_min_size",  "set_max_size",    "maximize",          "unmaximize",
               "minimize",      "unminimize",      "set_fullscreen",    "set_focus",
               "set_resizable", "set_decorations", "set_always_on_top", "set_always_on_bottom",
               "set_enabled",   "center",          "start_dragging",    "set_theme",
               "set_icon"}),
         window_default,
         {}});

    std::vector<std::string> dialog_default = {"message", "ask", "confirm", "open", "save"};
    out.push_back({"dialog", dialog_default, dialog_default, {}});

    // The services that exist only when the program registers them, and what is granted but not
    // carried out yet: the dialogs that need more than the native dialog's one button
    // (questions, confirmations, file choosers).
    for (auto& service : out) {
        if (service.name == "opener" || service.name == "dialog")
            service.registered_by_program = true;
        if (service.name == "dialog") service.not_carried_out = {"ask", "confirm", "open", "save"};
    }
    return out;
}

} // namespace

const std::vector<CatalogueService>& catalogue() {
    static const std::vector<CatalogueService> services = build_catalogue();
    return services;
}

const CatalogueService* find_service(std::string_view name) {
    for (const auto& service : catalogue())
        if (service.name == name) return &service;
    return nullptr;
}

std::string full_operation_name(const OperationKey& key) {
    if (key.service.empty()) return key.operation;
    return "plugin:" + key.service + "|" + key.operation;
}

OperationKey parse_operation_name(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return {"", std::string(name)};
    auto rest = name.substr(prefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) return {std::string(rest), ""};
    return {std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

} // namespace weft
