// Windows and web views: the lists come from the core, everything else from the platform.
#include "core/bridge/operations.hpp"
#include "weft/catalogue.hpp"
#include "weft/command_args.hpp"

namespace weft::bridge {
namespace {

using nlohmann::json;

// The window a call addresses: its "label" member, or the caller's own.
ArgResult<std::string> addressed(const CommandCall& call, const std::string& own) {
    auto label = WEFT_TRY(optional_string_arg(call, "label"));
    return label.value_or(own);
}

Operation on_platform(std::string service, std::string operation) {
    return at_once(
        [service, operation](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto label =
                WEFT_TRY(addressed(call, service == "window" ? c.caller.window : c.caller.webview));
            if (!c.platform) return std::unexpected("no display: there are no windows");
            const json* args = std::get_if<json>(&call.payload);
            auto answer =
                c.platform->window_operation(label, service, operation, args ? *args : json());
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
    // The rest of each service's default set reads or toggles one window or web view, which
    // the platform does.
    for (std::string service : {"window", "webview"})
        for (const auto& operation : find_service(service)->default_operations)
            if (!table.contains({service, operation}))
                table[{service, operation}] = on_platform(service, operation);
}

} // namespace weft::bridge
