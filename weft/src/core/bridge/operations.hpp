#pragma once

#include "weft/app.hpp"
#include "weft/page_bridge.hpp"

#include <cstdint>
#include <map>
#include <string>

namespace weft::bridge {

// A page's listener for an event: events reach it through the bridge script of its web view.
struct Listener {
    std::uint32_t id = 0;
    std::string event;
    std::string webview;
    std::uint32_t handler = 0;
};

// What the built-in services keep between calls. Main thread only.
struct BridgeState {
    std::uint32_t next_id = 1;
    std::map<std::uint32_t, Listener> listeners;     // event service
    std::map<std::uint32_t, Listener> app_listeners; // application event listeners
    std::map<std::uint32_t, Icon> resources;         // images held for pages, by resource id

    std::uint32_t take_id() { return next_id++; }
};

// Everything an operation may use for one call.
struct OperationContext {
    AppHandle app;
    Caller caller;
    const PagePermissionSet& permissions;
    PagePlatform* platform; // null without a display
    BridgeState& state;
};

using Operation = std::function<void(OperationContext&, const CommandCall&, PageReply)>;
using OperationTable = std::map<OperationKey, Operation>;

// Wraps an operation that answers at once.
template <class F> Operation at_once(F f) {
    return [f = std::move(f)](OperationContext& context, const CommandCall& call, PageReply reply) {
        reply(f(context, call));
    };
}

// Each adds the operations that its service carries out on this platform.
void add_app_operations(OperationTable& table);
void add_event_operations(OperationTable& table);
void add_image_operations(OperationTable& table); // images and the resources they are held as
void add_path_operations(OperationTable& table);
void add_window_operations(OperationTable& table); // windows and web views
void add_opener_operations(OperationTable& table);
void add_dialog_operations(OperationTable& table);

// The complete table: exactly the default operations that the catalogue says are carried out.
OperationTable built_in_operations();

} // namespace weft::bridge
