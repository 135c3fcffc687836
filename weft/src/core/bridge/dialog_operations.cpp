// Dialogs for pages. Only the message dialog exists on this platform: the native dialog
// service has one button, so questions and confirmations (and file choosers) are not offered.
#include "core/bridge/dialog_operations.hpp"

#include "core/bridge/operations.hpp"
#include "weft/command_args.hpp"
#include "weft/services/dialog.hpp"

namespace weft::bridge {

using nlohmann::json;

void add_dialog_operations(OperationTable& table) {
    Handlers<dialog_service> handlers(table);
    handlers["message"] = [](OperationContext& c, const CommandCall& call, PageReply reply) {
        auto message = string_arg(call, "message");
        if (!message) return reply(std::unexpected(message.error()));
        auto title = optional_string_arg(call, "title");
        if (!title) return reply(std::unexpected(title.error()));
        auto kind = optional_string_arg(call, "kind");
        if (!kind) return reply(std::unexpected(kind.error()));
        auto button = optional_string_arg(call, "okLabel");
        if (!button) return reply(std::unexpected(button.error()));
        auto dialogs = c.app.service<Dialogs>();
        if (!dialogs)
            return reply(fail(ErrorKind::unavailable, "the dialog service is not registered"));

        MessageDialog dialog{title->value_or(c.app.package_info().name), *message,
                             MessageKind::info, *button};
        if (*kind == "warning") dialog.kind = MessageKind::warning;
        if (*kind == "error") dialog.kind = MessageKind::error;
        dialogs->show(std::move(dialog), [reply = std::move(reply)](bool) { reply(json()); });
    };
}

} // namespace weft::bridge
