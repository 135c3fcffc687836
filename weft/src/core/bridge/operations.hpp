#pragma once

#include "core/bridge/service_declaration.hpp"
#include "core/menus/menu_model.hpp"
#include "core/tray/tray_icons.hpp"
#include "weft/app.hpp"
#include "weft/command_args.hpp"
#include "weft/page_bridge.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace weft::bridge {

// A page's listener for an event: events reach it through the bridge script of its web view.
struct Listener {
    std::uint32_t id = 0;
    std::string event;
    std::string webview;
    std::uint32_t handler = 0;
};

// The event that an activated menu item sends to every listening page, with {"id": item id}.
inline constexpr std::string_view menu_event = "weft:menu";

// A native value held for a page until the page releases it or its web view's window goes: an
// image, or a menu or menu item (a hold on a node of the menu model).
struct Resource {
    std::string owner; // the web view that holds it
    std::variant<std::shared_ptr<const Icon>, menus::NodeKey> value;
};

// What the built-in services keep between calls. Main thread only.
struct BridgeState {
    explicit BridgeState(menus::MenuObserver* menu_observer = nullptr) : menus(menu_observer) {}

    std::uint32_t next_id = 1;
    std::map<std::uint32_t, Listener> listeners;     // event service
    std::map<std::uint32_t, Listener> app_listeners; // application event listeners
    // What each window's platform was last told its page listens for (window_events.cpp).
    std::map<std::string, WindowListening> listening;
    std::map<std::uint32_t, Resource> resources; // held for pages, by resource id
    // The resource id under which a web view holds a menu node: one per node and web view.
    std::map<std::pair<std::string, menus::NodeKey>, std::uint32_t> menu_resources;
    menus::MenuModel menus;
    // Menus shown: each window's own, and the application's with the web view that set it, in
    // the windows that the application created.
    std::set<std::string> windows;
    std::map<std::string, menus::NodeKey> window_menus;
    std::optional<std::pair<std::string, menus::NodeKey>> app_menu;
    // Tray icons held for pages, by resource id; each holds the menu node it shows.
    tray::TrayIcons tray{menus};

    std::uint32_t take_id() { return next_id++; }

    // The resource id under which `owner` holds `node`, made (with a hold) when it has none.
    std::uint32_t hold_menu_node(const std::string& owner, menus::NodeKey node);
    // Releases resource `rid` of `owner`; false when `owner` holds no such resource.
    bool release(std::uint32_t rid, const std::string& owner);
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

// Binds handlers to the operations that `service` declares (service_declaration.hpp):
// `handlers["name"] = ...` compiles only for an operation declared as carried out.
template <const DeclaredService& service> class Handlers {
  public:
    explicit Handlers(OperationTable& table) : table_(table) {}
    Operation& operator[](CarriedOutName<service> operation) {
        return table_[{std::string(service.name), std::string(operation.name)}];
    }

  private:
    OperationTable& table_;
};

// Wraps an operation that answers at once.
template <class F> Operation at_once(F f) {
    return [f = std::move(f)](OperationContext& context, const CommandCall& call, PageReply reply) {
        reply(f(context, call));
    };
}

// Runs the handler of `listener` in its web view with `event` and its payload.
void call_listener(PagePlatform& platform, const Listener& listener, const nlohmann::json& payload);

// Each binds the handlers of the operations that its service declares as carried out.
void add_app_operations(OperationTable& table);
void add_event_operations(OperationTable& table);
void add_image_operations(OperationTable& table); // images and the resources they are held as
void add_path_operations(OperationTable& table);
void add_window_operations(OperationTable& table); // windows and web views
// Why `key`, a window operation this platform does not carry out, could not work on the
// platform's display at all (Wayland's windows have no position the program may set, ...).
std::optional<Error> display_refusal(const OperationKey& key, const PagePlatform* platform);
void add_opener_operations(OperationTable& table);
void add_dialog_operations(OperationTable& table);
void add_menu_operations(OperationTable& table);
void add_tray_operations(OperationTable& table);

// The image that the calling web view holds as resource `rid`.
Result<std::shared_ptr<const Icon>> held_image(OperationContext& c, std::uint32_t rid);

// How many listeners (of events and of the application) one page may hold at once.
inline constexpr std::size_t max_listeners_per_page = 1000;

// Refused when the web view `webview` holds max_listeners_per_page listeners already.
Result<void> room_for_listener(const BridgeState& state, const std::string& webview);

// Sends `event` with `payload` to every listener of it, or only to those of one web view.
void emit_event(BridgeState& state, PagePlatform* platform, std::string_view event,
                const nlohmann::json& payload,
                const std::optional<std::string>& only_webview = std::nullopt);

// Menus and windows. A window that opens shows the application menu unless it has its own; one
// that goes takes its web view's resources, its menu and the application menu it set along.
void window_opened(BridgeState& state, PagePlatform* platform, const std::string& label);
void window_gone(BridgeState& state, PagePlatform* platform, const std::string& label);

// The user activated the menu item `item` in the window `window` ("" for none): a predefined
// item does its action, a check item flips its state, and every item but a predefined one sends
// the menu event.
void activate_menu_item(BridgeState& state, const AppHandle& app, menus::NodeKey item,
                        const std::string& window);

// The user acted on the tray icon of resource `key`, or chose the item `item` of a menu that
// tray icons show: listening pages get the tray event.
void tray_input(BridgeState& state, PagePlatform* platform, std::uint32_t key, TrayInput input);
void tray_menu_chosen(BridgeState& state, PagePlatform* platform, menus::NodeKey item);

// The complete table: a handler for every operation that a service declares as carried out.
OperationTable built_in_operations();

} // namespace weft::bridge
