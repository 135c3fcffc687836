// Windows and web views: the lists come from the core, everything else from the platform.
#include "core/bridge/operations.hpp"
#include "weft/catalogue.hpp"
#include "weft/command_args.hpp"

namespace weft::bridge {
namespace {

using nlohmann::json;

// The operations that the platform carries out on one window or web view.
constexpr std::string_view window_reads[] = {"current_monitor",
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
constexpr std::string_view webview_reads[] = {"webview_position", "webview_size",
                                              "internal_toggle_devtools"};

// The window a call addresses: its "label" member, or the caller's own.
ArgResult<std::string> addressed(const CommandCall& call, const std::string& own) {
    auto label = optional_string_arg(call, "label");
    if (!label) return std::unexpected(label.error());
    return label->value_or(own);
}

Operation on_platform(std::string service, std::string operation) {
    return at_once(
        [service, operation](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto label = addressed(call, service == "window" ? c.caller.window : c.caller.webview);
            if (!label) return std::unexpected(label.error());
            if (!c.platform) return std::unexpected("no display: there are no windows");
            const json* args = std::get_if<json>(&call.payload);
            auto answer =
                c.platform->window_operation(*label, service, operation, args ? *args : json());
            if (!answer) return std::unexpected(answer.error().message);
            return std::move(*answer);
        });
}

CommandReply labels(OperationContext& c, const CommandCall&) {
    if (!c.platform) return json::array();
    return json(c.platform->window_labels());
}

} // namespace

void add_window_operations(OperationTable& table) {
    table[{"window", "get_all_windows"}] = at_once(labels);
    table[{"webview", "get_all_webviews"}] = at_once(labels);
    for (auto operation : window_reads)
        table[{"window", std::string(operation)}] = on_platform("window", std::string(operation));
    for (auto operation : webview_reads)
        table[{"webview", std::string(operation)}] = on_platform("webview", std::string(operation));
}

} // namespace weft::bridge
