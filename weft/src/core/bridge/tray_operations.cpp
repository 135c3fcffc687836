// Tray icons for pages: made with their icon, menu, title, tooltip and behaviour, found and
// removed by id, changed by resource id. Each icon is a resource held by the page's window. What
// the user does with an icon reaches the pages as events of the event service.
//
//   new {id?, icon?: image rid, iconAsTemplate?, menu?: menu rid, title?, tooltip?,
//        showMenuOnLeftClick?, tempDirPath?}                     -> {rid, id}
//   get_by_id {id} -> rid or null            remove_by_id {id}
//   set_icon {rid, icon}   set_icon_as_template {rid, asTemplate}
//   set_icon_with_as_template {rid, icon, asTemplate}   set_menu {rid, menu}
//   set_title {rid, title}   set_tooltip {rid, tooltip}   set_visible {rid, visible}
//   set_show_menu_on_left_click {rid, onLeft}   set_temp_dir_path {rid, path}
// A null icon, menu, title, tooltip or path takes it away.
#include "core/bridge/tray_operations.hpp"

#include "core/bridge/bridge.hpp"
#include "core/bridge/operations.hpp"
#include "core/handle_access.hpp"
#include "weft/command_args.hpp"

namespace weft::bridge {
namespace {

using nlohmann::json;

// The events pages listen for. Each payload names the icon by its id and resource id.
constexpr std::string_view tray_click_event = "weft:tray:click";   // button, position
constexpr std::string_view tray_scroll_event = "weft:tray:scroll"; // delta, orientation
constexpr std::string_view tray_menu_event = "weft:tray:menu";     // item: the chosen item's id

// Whether the call's arguments hold `key` with a value other than null.
bool present(const CommandCall& call, std::string_view key) {
    const auto* args = std::get_if<json>(&call.payload);
    if (!args || !args->is_object()) return false;
    auto found = args->find(key);
    return found != args->end() && !found->is_null();
}

// The image that the calling web view holds as the call's "icon".
Result<std::shared_ptr<const Icon>> icon_arg(OperationContext& c, const CommandCall& call) {
    if (!present(call, "icon")) return nullptr;
    auto rid = WEFT_TRY(u32_arg(call, "icon"));
    return held_image(c, rid);
}

// The menu or submenu that the calling web view holds as the call's "menu", as the model has it.
Result<std::optional<MenuEntry>> menu_arg(OperationContext& c, const CommandCall& call) {
    if (!present(call, "menu")) return std::nullopt;
    auto rid = WEFT_TRY(u32_arg(call, "menu"));
    auto found = c.state.resources.find(rid);
    if (found == c.state.resources.end() || found->second.owner != c.caller.webview)
        return fail(ErrorKind::not_found, "resource id " + std::to_string(rid) + " is invalid");
    const auto* key = std::get_if<menus::NodeKey>(&found->second.value);
    const menus::Node* node = key ? c.state.menus.find(*key) : nullptr;
    if (!node || !node->has_items())
        return fail(ErrorKind::invalid_input,
                    "resource id " + std::to_string(rid) + " is not a menu");
    return c.state.menus.entry(*key);
}

Result<std::optional<std::filesystem::path>> temp_dir_arg(const CommandCall& call,
                                                          std::string_view key) {
    auto path = WEFT_TRY(optional_string_arg(call, key));
    if (!path) return std::nullopt;
    return std::filesystem::path(*path);
}

json event_payload(const tray::TrayIconEvent& event) {
    json payload = {{"id", event.id}, {"rid", event.rid}};
    if (const auto* click = std::get_if<TrayClick>(&event.input)) {
        payload["button"] = click->button == TrayButton::left ? "left" : "middle";
        payload["position"] =
            click->position ? json{{"x", click->position->x}, {"y", click->position->y}} : json();
    } else if (const auto* scroll = std::get_if<TrayScroll>(&event.input)) {
        payload["delta"] = scroll->delta;
        payload["orientation"] = scroll->horizontal ? "horizontal" : "vertical";
    } else if (const auto* choice = std::get_if<TrayMenuChoice>(&event.input)) {
        payload["item"] = choice->item;
    }
    return payload;
}

std::string_view event_name(const TrayInput& input) {
    if (std::holds_alternative<TrayClick>(input)) return tray_click_event;
    if (std::holds_alternative<TrayScroll>(input)) return tray_scroll_event;
    return tray_menu_event;
}

void emit(BridgeState& state, PagePlatform* platform, const tray::TrayIconEvent& event) {
    emit_event(state, platform, event_name(event.input), event_payload(event));
}

// Input on an icon goes to the bridge, for as long as the application lives.
TrayInputSink input_sink(OperationContext& c) {
    std::weak_ptr<detail::AppState> app = detail::HandleAccess::state(c.app);
    return [app](std::uint32_t key, TrayInput input) {
        auto state = app.lock();
        if (state && state->bridge) state->bridge->tray_input(key, std::move(input));
    };
}

// Changes one part of the state of the icon named by the call's "rid".
template <class Edit>
CommandReply change(OperationContext& c, const CommandCall& call, TrayChange what, Edit edit) {
    auto rid = WEFT_TRY(u32_arg(call, "rid"));
    WEFT_TRY(c.state.tray.change(c.platform, c.caller.window, rid, what, edit));
    return json();
}

CommandReply make(OperationContext& c, const CommandCall& call) {
    auto id = WEFT_TRY(optional_string_arg(call, "id"));
    TrayIconState state;
    state.icon = WEFT_TRY(icon_arg(c, call));
    if (present(call, "iconAsTemplate"))
        state.icon_is_template = WEFT_TRY(bool_arg(call, "iconAsTemplate"));
    state.menu = WEFT_TRY(menu_arg(c, call));
    state.title = WEFT_TRY(optional_string_arg(call, "title"));
    state.tooltip = WEFT_TRY(optional_string_arg(call, "tooltip"));
    if (present(call, "showMenuOnLeftClick"))
        state.menu_on_left_click = WEFT_TRY(bool_arg(call, "showMenuOnLeftClick"));
    state.temp_dir = WEFT_TRY(temp_dir_arg(call, "tempDirPath"));

    std::uint32_t rid = c.state.take_id();
    auto made = WEFT_TRY(c.state.tray.make(c.platform, rid, c.caller.window, std::move(id),
                                           std::move(state), input_sink(c)));
    return json{{"rid", made->rid}, {"id", made->id}};
}

} // namespace

void tray_input(BridgeState& state, PagePlatform* platform, std::uint32_t key, TrayInput input) {
    if (auto event = state.tray.event_for(key, std::move(input))) emit(state, platform, *event);
}

void tray_menu_chosen(BridgeState& state, PagePlatform* platform, menus::NodeKey item) {
    for (const auto& event : state.tray.menu_chosen(item))
        emit(state, platform, event);
}

void add_tray_operations(OperationTable& table) {
    Handlers<tray_service> handlers(table);
    handlers["new"] = at_once(make);
    // The resource id of the calling window's icon with this id, or null.
    handlers["get_by_id"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto id = WEFT_TRY(string_arg(call, "id"));
            const auto* icon = c.state.tray.find_by_id(c.caller.window, id);
            return icon ? json(icon->rid) : json();
        });
    handlers["remove_by_id"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto id = WEFT_TRY(string_arg(call, "id"));
            WEFT_TRY(c.state.tray.remove_by_id(c.platform, c.caller.window, id));
            return json();
        });
    handlers["set_icon"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto icon = WEFT_TRY(icon_arg(c, call));
            return change(c, call, TrayChange::icon,
                          [&](TrayIconState& state) { state.icon = std::move(icon); });
        });
    handlers["set_icon_as_template"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto as_template = WEFT_TRY(bool_arg(call, "asTemplate"));
            return change(c, call, TrayChange::icon,
                          [&](TrayIconState& state) { state.icon_is_template = as_template; });
        });
    handlers["set_icon_with_as_template"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto icon = WEFT_TRY(icon_arg(c, call));
            auto as_template = WEFT_TRY(bool_arg(call, "asTemplate"));
            return change(c, call, TrayChange::icon, [&](TrayIconState& state) {
                state.icon = std::move(icon);
                state.icon_is_template = as_template;
            });
        });
    handlers["set_menu"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto menu = WEFT_TRY(menu_arg(c, call));
            return change(c, call, TrayChange::menu,
                          [&](TrayIconState& state) { state.menu = std::move(menu); });
        });
    handlers["set_title"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto title = WEFT_TRY(optional_string_arg(call, "title"));
            return change(c, call, TrayChange::title,
                          [&](TrayIconState& state) { state.title = std::move(title); });
        });
    handlers["set_tooltip"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto tooltip = WEFT_TRY(optional_string_arg(call, "tooltip"));
            return change(c, call, TrayChange::tooltip,
                          [&](TrayIconState& state) { state.tooltip = std::move(tooltip); });
        });
    handlers["set_visible"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto visible = WEFT_TRY(bool_arg(call, "visible"));
            return change(c, call, TrayChange::visible,
                          [&](TrayIconState& state) { state.visible = visible; });
        });
    handlers["set_show_menu_on_left_click"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto on_left = WEFT_TRY(bool_arg(call, "onLeft"));
            return change(c, call, TrayChange::menu_on_left_click,
                          [&](TrayIconState& state) { state.menu_on_left_click = on_left; });
        });
    handlers["set_temp_dir_path"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto path = WEFT_TRY(temp_dir_arg(call, "path"));
            return change(c, call, TrayChange::temp_dir,
                          [&](TrayIconState& state) { state.temp_dir = std::move(path); });
        });
}

} // namespace weft::bridge
