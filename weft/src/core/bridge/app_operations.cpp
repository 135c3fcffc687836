// Application information and application event listeners.
#include "core/bridge/app_operations.hpp"

#include "core/bridge/operations.hpp"
#include "weft/command_args.hpp"
#include "weft/version.hpp"

namespace weft::bridge {

using nlohmann::json;

// Every operation declared by_default gets its handler here; the four marked not_yet get none. The
// name, version and identifier are read from the application at each call, so nothing is copied
// while the table is built.
void add_app_operations(OperationTable& table) {
    Handlers<app_service> handlers(table);
    handlers["name"] = at_once([](OperationContext& c, const CommandCall&) -> CommandReply {
        return json(c.app.package_info().name);
    });
    handlers["version"] = at_once([](OperationContext& c, const CommandCall&) -> CommandReply {
        return json(to_string(c.app.package_info().version));
    });
    handlers["identifier"] = at_once([](OperationContext& c, const CommandCall&) -> CommandReply {
        return json(c.app.definition().identifier);
    });
    handlers["weft_version"] = at_once(
        [](OperationContext&, const CommandCall&) -> CommandReply { return json(weft_version); });
    // The program runs from wherever it was built or copied: no install package is known.
    handlers["bundle_type"] =
        at_once([](OperationContext&, const CommandCall&) -> CommandReply { return json(); });
    handlers["supports_multiple_windows"] =
        at_once([](OperationContext&, const CommandCall&) -> CommandReply { return json(true); });

    handlers["register_listener"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto event = WEFT_TRY(string_arg(call, "event"));
            auto handler = WEFT_TRY(u32_arg(call, "handler"));
            // The arguments and the room are checked before an id is taken, so a refused
            // registration uses up no id and leaves no entry.
            WEFT_TRY(room_for_listener(c.state, c.caller.webview));
            std::uint32_t id = c.state.take_id();
            // The web view is the caller's own, not an argument, so a page cannot register a
            // listener for another one.
            c.state.app_listeners[id] = {id, event, c.caller.webview, handler};
            return json(id);
        });
    handlers["remove_listener"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto id = WEFT_TRY(u32_arg(call, "id"));
            auto found = c.state.app_listeners.find(id);
            // A listener of another web view is answered like an unknown id: if A holds listener 7
            // and B asks to remove it, B reads that there is none and A's entry stays.
            if (found == c.state.app_listeners.end() || found->second.webview != c.caller.webview)
                return fail(ErrorKind::not_found,
                            "no application listener with id " + std::to_string(id));
            c.state.app_listeners.erase(found);
            return json();
        });
}

} // namespace weft::bridge
