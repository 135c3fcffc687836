// Menus for pages: menus and items are nodes of the core's menu model that a page holds as
// resources ({"rid", "id", "kind"} handles); they are shown as window and application menus and
// as pop-ups, and an activated item sends the menu event to listening pages.
//
// The application menu is the menu bar of every window that the application creates and that
// has no menu of its own, windows created later included.
#include "core/bridge/menu_operations.hpp"

#include "core/app_state.hpp"
#include "core/bridge/operations.hpp"
#include "core/handle_access.hpp"

#include <set>

namespace weft::bridge {
namespace {

using menus::NodeKey;
using nlohmann::json;

// Turns a resource id sent by a page into a node key. An id that another web view owns gets the
// same not-found error as an id that does not exist, so a page learns nothing about what other
// pages hold.
Result<NodeKey> node_of(OperationContext& c, std::uint32_t rid) {
    auto found = c.state.resources.find(rid);
    if (found == c.state.resources.end() || found->second.owner != c.caller.webview)
        return fail(ErrorKind::not_found, "resource id " + std::to_string(rid) + " is invalid");
    // The resource table also holds values that are not menu nodes. The kind is tested after the
    // owner, so this error is only given for a resource the page itself holds.
    const auto* node = std::get_if<NodeKey>(&found->second.value);
    if (!node)
        return fail(ErrorKind::invalid_input,
                    "resource id " + std::to_string(rid) + " is not a menu or menu item");
    return *node;
}

// Most handlers name their node in "rid"; remove passes "item" as the key to read a second node
// from the same call.
Result<NodeKey> node_arg(OperationContext& c, const CommandCall& call,
                         std::string_view key = "rid") {
    auto rid = WEFT_TRY(u32_arg(call, key));
    return node_of(c, rid);
}

// The node `key` as the page holds it; the caller's own hold on the node passes to the page.
json handle(OperationContext& c, NodeKey key, bool adopt = false) {
    // The page's hold is taken before the caller's is released below, so the node is not left
    // without a hold in between. Pass adopt for a node just created or just taken out of its
    // parent; leave it false where something else still holds the node, as in get and items.
    std::uint32_t rid = c.state.hold_menu_node(c.caller.webview, key);
    // The pointer is used unchecked, so key must name a node that is in the model.
    const menus::Node* node = c.state.menus.find(key);
    json out = {{"rid", rid}, {"id", node->id}, {"kind", menus::kind_name(node->kind)}};
    if (adopt) c.state.menus.release(key);
    return out;
}

// Optional members of the "options" object of menu|new; a null member counts as missing.
struct Options {
    // A reference, kept for error messages: an Options must not outlive the call it was read from.
    // The object beside it is a copy.
    const CommandCall& call;
    json object;

    // The pointer goes into this object's own copy of the options and is valid only as long as the
    // Options is.
    const json* member(std::string_view key) const {
        auto found = object.find(key);
        return found == object.end() || found->is_null() ? nullptr : &*found;
    }

    // Has three outcomes: an empty optional for a missing or null member, an error naming
    // "options.<key>" for a wrong type, and otherwise the value. With {"enabled": null}, create
    // falls back to true; with {"enabled": "yes"} the call fails. The test `is` must match T,
    // since the value is converted without a further check.
    template <class T>
    Result<std::optional<T>> get(std::string_view key, bool (json::*is)() const noexcept,
                                 std::string_view wanted) const {
        const json* value = member(key);
        if (!value) return std::optional<T>();
        if (!((*value).*is)())
            return invalid_args(call, "options." + std::string(key), invalid_type(*value, wanted));
        return std::optional<T>(value->get<T>());
    }

    Result<std::optional<std::string>> text(std::string_view key) const {
        return get<std::string>(key, &json::is_string, "a string");
    }
    Result<std::optional<bool>> flag(std::string_view key) const {
        return get<bool>(key, &json::is_boolean, "a boolean");
    }
};

// A payload that is not a JSON object, or one whose "options" is missing or null, gives an empty
// object, so each option then counts as missing. Only an "options" value of another type is an
// error.
Result<Options> options_arg(const CommandCall& call) {
    const auto* args = std::get_if<json>(&call.payload);
    if (!args || !args->is_object() || !args->contains("options") || args->at("options").is_null())
        return Options{call, json::object()};
    const json& options = args->at("options");
    if (!options.is_object()) return invalid_args(call, "options", invalid_type(options, "a map"));
    return Options{call, options};
}

// A list of menu item resource ids, as the member `key`.
Result<std::vector<NodeKey>> items_of(OperationContext& c, const CommandCall& call,
                                      const json& list, std::string_view key) {
    // Resolves the whole list before the caller touches the model, so one bad id fails the call
    // with nothing inserted. The order of the list is kept.
    if (!list.is_array()) return invalid_args(call, key, invalid_type(list, "a sequence of u32"));
    std::vector<NodeKey> out;
    out.reserve(list.size());
    for (const auto& each : list) {
        // Negative numbers and fractions are not unsigned and fail the first test. The range test
        // must come before the cast below: 4294967296 would otherwise be cut to 0 and name a
        // different resource.
        if (!each.is_number_unsigned() || each.get<std::uint64_t>() > UINT32_MAX)
            return invalid_args(call, key, invalid_type(each, "u32"));
        out.push_back(WEFT_TRY(node_of(c, std::uint32_t(each.get<std::uint64_t>()))));
    }
    return out;
}

Result<std::vector<NodeKey>> items_arg(OperationContext& c, const CommandCall& call) {
    auto list = WEFT_TRY(arg_value(call, "items"));
    return items_of(c, call, *list, "items");
}

// No text gives an empty optional, meaning no accelerator; a text that cannot be parsed is an
// error and is not treated as none.
Result<std::optional<Accelerator>> accelerator_of(const std::optional<std::string>& text) {
    if (!text) return std::optional<Accelerator>();
    return std::optional<Accelerator>(WEFT_TRY(menus::parse_accelerator(*text)));
}

// A null pointer (the option was not given) and a JSON null both mean no icon and give an empty
// pointer. Anything else must be the id of an image, which held_image looks up.
Result<std::shared_ptr<const Icon>> icon_of(OperationContext& c, const CommandCall& call,
                                            const json* value, std::string_view key) {
    if (!value || value->is_null()) return std::shared_ptr<const Icon>();
    if (!value->is_number_unsigned() || value->get<std::uint64_t>() > UINT32_MAX)
        return invalid_args(call, key, invalid_type(*value, "an image resource id or null"));
    return held_image(c, std::uint32_t(value->get<std::uint64_t>()));
}

// Reads and checks all arguments before the model is changed, so a refused option leaves no node
// behind. Only filling the new node can fail after it exists, and that case releases it.
CommandReply create(OperationContext& c, const CommandCall& call) {
    auto kind_text = WEFT_TRY(string_arg(call, "kind"));
    auto kind = menus::kind_from_name(kind_text);
    if (!kind)
        return fail(ErrorKind::invalid_input,
                    "unknown menu item kind \"" + kind_text +
                        "\": expected menu, submenu, normal, check, icon or predefined");
    auto options = WEFT_TRY(options_arg(call));
    menus::NewNode fields{.kind = *kind};
    fields.id = WEFT_TRY(options.text("id"));
    fields.text = WEFT_TRY(options.text("text"));
    fields.enabled = WEFT_TRY(options.flag("enabled")).value_or(true);
    fields.checked = WEFT_TRY(options.flag("checked")).value_or(false);
    fields.accelerator = WEFT_TRY(accelerator_of(WEFT_TRY(options.text("accelerator"))));
    fields.icon = WEFT_TRY(icon_of(c, call, options.member("icon"), "options.icon"));
    // A predefined item is chosen by options.item, and only this kind may carry that option. As a
    // null member counts as missing, "item": null is accepted for the other kinds and refused
    // here.
    if (*kind == MenuItemKind::predefined) {
        auto name = WEFT_TRY(options.text("item"));
        if (!name)
            return fail(ErrorKind::invalid_input,
                        "a predefined item needs options.item: separator, copy, cut, paste, "
                        "select_all, undo, redo, minimize, maximize, close_window, quit or about");
        auto item = menus::predefined_from_name(*name);
        if (!item)
            return fail(ErrorKind::invalid_input, "unknown predefined item \"" + *name + "\"");
        fields.predefined = *item;
        // A text given by the page wins. Otherwise the standard text is used, built with the
        // application's name; a separator is left without one.
        if (!fields.text && *item != PredefinedMenuItem::separator)
            fields.text = menus::predefined_text(*item, c.app.package_info().name);
    } else if (options.member("item")) {
        return fail(ErrorKind::invalid_input, "only a predefined item takes options.item");
    }
    std::vector<NodeKey> items;
    // The kind is checked even for an empty list: "items": [] on a normal item is an error, while
    // "items": null is not.
    if (const json* list = options.member("items")) {
        if (*kind != MenuItemKind::menu && *kind != MenuItemKind::submenu)
            return fail(ErrorKind::invalid_input, "only a menu or submenu takes options.items");
        items = WEFT_TRY(items_of(c, call, *list, "options.items"));
    }

    NodeKey key = WEFT_TRY(c.state.menus.create(std::move(fields)));
    // The new node has no children yet, so the items go in from position 0. An empty list skips
    // the insertion and counts as success.
    if (auto filled = items.empty() ? Result<void>() : c.state.menus.insert(key, 0, items);
        !filled) {
        // On failure no handle goes to the page, so the hold that came with create has to be given
        // up here.
        c.state.menus.release(key);
        return std::unexpected(filled.error());
    }
    return handle(c, key, true);
}

// The default menu: the window's and application's commands, the editing commands and "about",
// all as predefined items.
Result<NodeKey> create_default(menus::MenuModel& model, const std::string& app_name) {
    using P = PredefinedMenuItem;
    // One submenu of the default menu: its title and its items in display order.
    struct Sub {
        const char* text;
        std::vector<P> items;
    };
    // The titles are fixed Chinese texts (File, Edit, Window, Help) and do not depend on the
    // application; the texts of the items come from predefined_text.
    const Sub subs[] = {
        {"文件", {P::close_window, P::separator, P::quit}},
        {"编辑",
         {P::undo, P::redo, P::separator, P::cut, P::copy, P::paste, P::separator, P::select_all}},
        {"窗口", {P::minimize, P::maximize}},
        {"帮助", {P::about}},
    };
    // On success the hold on this node passes to the caller, which hands it on to the page with
    // adopt.
    NodeKey menu = WEFT_TRY(model.create({.kind = MenuItemKind::menu}));
    // Each node is made with a hold that passes to its menu once it is in it.
    auto put = [&](NodeKey parent, NodeKey item) -> Result<void> {
        // The child count is the position after the last child: with two children the item goes in
        // at 2, so items appear in the order they are put.
        auto done = model.insert(parent, model.find(parent)->children.size(), {&item, 1});
        // Released whether or not the insertion worked. After a success the parent holds the item;
        // after a failure nothing else does, so keeping the hold would leave the item behind.
        model.release(item);
        return done;
    };
    // Runs at once. Being a lambda, it lets WEFT_TRY leave only this block on an error, so that
    // the code below can still release the menu before the error is returned.
    auto made = [&]() -> Result<void> {
        for (const auto& sub : subs) {
            NodeKey submenu =
                WEFT_TRY(model.create({.kind = MenuItemKind::submenu, .text = sub.text}));
            // The submenu is put into the menu before it is filled. From then on the menu's hold
            // keeps it alive, and its key stays usable for the items that follow.
            WEFT_TRY(put(menu, submenu));
            for (P item : sub.items) {
                menus::NewNode fields{.kind = MenuItemKind::predefined, .predefined = item};
                if (item != P::separator) fields.text = menus::predefined_text(item, app_name);
                WEFT_TRY(put(submenu, WEFT_TRY(model.create(std::move(fields)))));
            }
        }
        return {};
    }();
    if (!made) {
        model.release(menu);
        return std::unexpected(made.error());
    }
    return menu;
}

// Accepts a menu or a submenu, the two kinds that create lets have items. The pointer leads into
// the model, so use it before a change that could remove the node.
Result<const menus::Node*> container_arg(OperationContext& c, const CommandCall& call) {
    NodeKey key = WEFT_TRY(node_arg(c, call));
    const menus::Node* node = c.state.menus.find(key);
    if (!node->has_items())
        return fail(ErrorKind::invalid_input,
                    "the item \"" + node->id + "\" is not a menu or submenu");
    return node;
}

// Shared by append, prepend and insert. An empty `at` means the end, worked out from the present
// child count; prepend passes 0 and insert passes the page's number unchanged. If the model
// refuses the insertion, its error becomes the reply.
CommandReply put_items(OperationContext& c, const CommandCall& call,
                       std::optional<std::size_t> at) {
    const menus::Node* parent = WEFT_TRY(container_arg(c, call));
    auto items = WEFT_TRY(items_arg(c, call));
    std::size_t position = at.value_or(parent->children.size());
    WEFT_TRY(c.state.menus.insert(parent->key, position, items));
    return json();
}

// Stricter than container_arg: a submenu is refused, because the application and window menus need
// a whole menu. A pop-up takes either.
Result<const menus::Node*> menu_root_arg(OperationContext& c, const CommandCall& call) {
    NodeKey key = WEFT_TRY(node_arg(c, call));
    const menus::Node* node = c.state.menus.find(key);
    if (node->kind != MenuItemKind::menu)
        return fail(ErrorKind::invalid_input, "the item \"" + node->id + "\" is not a menu");
    return node;
}

// A menu resource id, or null for none.
Result<std::optional<NodeKey>> optional_menu_arg(OperationContext& c, const CommandCall& call) {
    // Read first as a plain value to tell null apart; menu_root_arg then reads the same "rid"
    // again as a number and checks the node.
    auto value = WEFT_TRY(arg_value(call, "rid"));
    if (value->is_null()) return std::optional<NodeKey>();
    return std::optional<NodeKey>(WEFT_TRY(menu_root_arg(c, call))->key);
}

// Builds what the platform is given to show. No key gives no entry, which reaches the platform as
// no menu.
std::optional<MenuEntry> entry_of(const menus::MenuModel& model, std::optional<NodeKey> key) {
    if (!key) return std::nullopt;
    return model.entry(*key);
}

// Picks the window's own menu, else the application menu, else none. It reads the choice from the
// state, so callers must update window_menus and app_menu first. A failure of the platform is
// dropped and does not undo the state.
void show_window_menu(BridgeState& state, PagePlatform& platform, const std::string& label) {
    auto own = state.window_menus.find(label);
    std::optional<NodeKey> shown;
    if (own != state.window_menus.end())
        shown = own->second;
    else if (state.app_menu)
        shown = state.app_menu->second;
    (void)platform.set_window_menu(label, entry_of(state.menus, shown));
}

// The string beside the menu is the label of the web view that set it; window_gone uses it to
// clear the menu when that window goes. An empty `menu` clears the application menu. Without a
// platform only the state changes.
void set_app_menu(BridgeState& state, PagePlatform* platform,
                  std::optional<std::pair<std::string, NodeKey>> menu) {
    // The new menu is held before the old one is released, since both may be the same node.
    // Counting only this hold, setting the same menu again goes from 1 to 2 and back to 1; the
    // other order would pass through 0.
    if (menu) state.menus.hold(menu->second);
    auto old = std::exchange(state.app_menu, std::move(menu));
    // Comes after the exchange, because show_window_menu reads app_menu from the state, and before
    // the release, so the old menu lives until the windows have been given the new one. Windows
    // with their own menu are skipped.
    if (platform)
        for (const auto& label : state.windows)
            if (!state.window_menus.contains(label)) show_window_menu(state, *platform, label);
    if (old) state.menus.release(old->second);
}

// Only the help and Window menus of one other system's application menu bar.
CommandReply elsewhere_only(OperationContext& c, const CommandCall& call, const char* what) {
    // The arguments are checked although the call cannot succeed: a bad id or a wrong kind gets
    // its own error, and a valid submenu gets "unsupported".
    NodeKey key = WEFT_TRY(node_arg(c, call));
    if (c.state.menus.find(key)->kind != MenuItemKind::submenu)
        return fail(ErrorKind::invalid_input,
                    "the " + std::string(what) + " menu must be a submenu");
    return fail(ErrorKind::unsupported, "the application's " + std::string(what) +
                                            " menu exists on macOS only: this platform has none");
}

// Reads a node's member after a check of its kind.
template <class F> Operation reading(F read) {
    // The kind check is up to `read`, which is copied into the handler. The node is passed by
    // reference for the length of the call only, so `read` must copy what it returns into the
    // reply.
    return at_once([read](OperationContext& c, const CommandCall& call) -> CommandReply {
        NodeKey key = WEFT_TRY(node_arg(c, call));
        return read(*c.state.menus.find(key));
    });
}

const std::string no_text = "a menu has no text: give it to a submenu";

} // namespace

// The handlers read and check their arguments before they change anything, so a refused argument
// leaves the menus as they were. Operations with nothing to tell reply with null.
void add_menu_operations(OperationTable& table) {
    Handlers<menu_service> handlers(table);
    handlers["new"] = at_once(create);
    handlers["create_default"] =
        at_once([](OperationContext& c, const CommandCall&) -> CommandReply {
            NodeKey menu = WEFT_TRY(create_default(c.state.menus, c.app.package_info().name));
            return handle(c, menu, true);
        });
    handlers["get"] = at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
        NodeKey root = WEFT_TRY(node_arg(c, call));
        auto id = WEFT_TRY(string_arg(call, "id"));
        // No match is a null reply, not an error. The node found stays where it is, so the page
        // gets a hold of its own and nothing is adopted.
        auto found = c.state.menus.find_by_id(root, id);
        return found ? handle(c, *found) : json();
    });

    handlers["append"] = at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
        return put_items(c, call, std::nullopt);
    });
    handlers["prepend"] = at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
        return put_items(c, call, 0);
    });
    handlers["insert"] = at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
        auto position = WEFT_TRY(u32_arg(call, "position"));
        return put_items(c, call, position);
    });
    handlers["remove"] = at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
        const menus::Node* parent = WEFT_TRY(container_arg(c, call));
        // The page must hold a handle on the item as well as on its parent. remove_at needs only
        // the parent and a position, and gives back a handle on the item taken out.
        NodeKey item = WEFT_TRY(node_arg(c, call, "item"));
        WEFT_TRY(c.state.menus.remove(parent->key, item));
        return json();
    });
    handlers["remove_at"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            const menus::Node* parent = WEFT_TRY(container_arg(c, call));
            auto position = WEFT_TRY(u32_arg(call, "position"));
            NodeKey item = WEFT_TRY(c.state.menus.remove_at(parent->key, position));
            // The item comes out of its parent with a hold for the caller; adopting passes that
            // hold to the page.
            return handle(c, item, true);
        });
    handlers["items"] = at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
        const menus::Node* parent = WEFT_TRY(container_arg(c, call));
        // A copy, because handle() changes holds in the state while the loop runs. The reply keeps
        // the order of the children.
        std::vector<NodeKey> children = parent->children;
        json out = json::array();
        for (NodeKey child : children)
            out.push_back(handle(c, child));
        return out;
    });

    handlers["text"] = reading([](const menus::Node& node) -> CommandReply {
        if (node.kind == MenuItemKind::menu) return fail(ErrorKind::invalid_input, no_text);
        return json(node.text);
    });
    handlers["set_text"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            NodeKey key = WEFT_TRY(node_arg(c, call));
            auto text = WEFT_TRY(string_arg(call, "text"));
            // Unlike the reading operations, the setters do not check the kind here: whether the
            // node can take the value is left to the model, whose error becomes the reply.
            WEFT_TRY(c.state.menus.set_text(key, std::move(text)));
            return json();
        });
    handlers["is_enabled"] = reading([](const menus::Node& node) -> CommandReply {
        if (node.kind == MenuItemKind::menu)
            return fail(ErrorKind::invalid_input, "a menu is always enabled: its items are not");
        return json(node.enabled);
    });
    handlers["set_enabled"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            NodeKey key = WEFT_TRY(node_arg(c, call));
            auto enabled = WEFT_TRY(bool_arg(call, "enabled"));
            WEFT_TRY(c.state.menus.set_enabled(key, enabled));
            return json();
        });
    handlers["is_checked"] = reading([](const menus::Node& node) -> CommandReply {
        if (node.kind != MenuItemKind::check)
            return fail(ErrorKind::invalid_input,
                        "the item \"" + node.id + "\" is not a check item");
        return json(node.checked);
    });
    handlers["set_checked"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            NodeKey key = WEFT_TRY(node_arg(c, call));
            auto checked = WEFT_TRY(bool_arg(call, "checked"));
            WEFT_TRY(c.state.menus.set_checked(key, checked));
            return json();
        });
    handlers["set_accelerator"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            NodeKey key = WEFT_TRY(node_arg(c, call));
            auto text = WEFT_TRY(optional_string_arg(call, "accelerator"));
            // Without a text this is an empty optional, which is passed on to take the accelerator
            // away.
            auto accelerator = WEFT_TRY(accelerator_of(text));
            WEFT_TRY(c.state.menus.set_accelerator(key, std::move(accelerator)));
            return json();
        });
    handlers["set_icon"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            NodeKey key = WEFT_TRY(node_arg(c, call));
            auto value = WEFT_TRY(arg_value(call, "icon"));
            // A JSON null gives an empty pointer here, so a page passes null to set no icon.
            auto icon = WEFT_TRY(icon_of(c, call, value, "icon"));
            WEFT_TRY(c.state.menus.set_icon(key, std::move(icon)));
            return json();
        });

    handlers["popup"] = at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
        const menus::Node* menu = WEFT_TRY(container_arg(c, call));
        std::optional<LogicalPosition> at;
        // std::get throws if the payload is not JSON, so this relies on container_arg having read
        // "rid" from it first.
        const auto& args = std::get<json>(call.payload);
        if (auto found = args.find("at"); found != args.end() && !found->is_null()) {
            // The object test must come first, as value() throws on other types. A missing
            // coordinate reads as null and fails the number test: {"x": 10} is refused, {"x": 10,
            // "y": 20.5} is taken. A missing or null "at" leaves the position empty.
            if (!found->is_object() || !found->value("x", json()).is_number() ||
                !found->value("y", json()).is_number())
                return invalid_args(call, "at", invalid_type(*found, "{x, y} with numbers"));
            at = LogicalPosition{found->at("x").get<double>(), found->at("y").get<double>()};
        }
        // Checked after the arguments, so a wrong call gets the same error with or without a
        // display.
        if (!c.platform) return fail(ErrorKind::unavailable, "no display: menus cannot be shown");
        WEFT_TRY(c.platform->popup_menu(c.caller.window, c.state.menus.entry(menu->key), at));
        return json();
    });
    handlers["set_as_app_menu"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto menu = WEFT_TRY(optional_menu_arg(c, call));
            if (!c.platform)
                return fail(ErrorKind::unavailable, "no display: menus cannot be shown");
            std::optional<std::pair<std::string, NodeKey>> app;
            // The web view's label is stored as the owner, so that the menu is cleared when the
            // window of the page that set it goes.
            if (menu) app.emplace(c.caller.webview, *menu);
            set_app_menu(c.state, c.platform, std::move(app));
            return json();
        });
    handlers["set_as_window_menu"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto menu = WEFT_TRY(optional_menu_arg(c, call));
            auto label = WEFT_TRY(optional_string_arg(call, "label"));
            // The label is optional and may only repeat the caller's own: a page in window "a"
            // that names "b" is refused before anything changes.
            if (label && *label != c.caller.window)
                return fail(ErrorKind::not_allowed, "a page sets the menu of its own window only");
            if (!c.platform)
                return fail(ErrorKind::unavailable, "no display: menus cannot be shown");
            // Held before the old menu is released at the end, so that setting the window's
            // present menu again does not drop its last hold.
            if (menu) c.state.menus.hold(*menu);
            std::optional<NodeKey> old;
            if (auto own = c.state.window_menus.find(c.caller.window);
                own != c.state.window_menus.end()) {
                old = own->second;
                // With a null "rid" the entry stays erased, and show_window_menu falls back to the
                // application menu, or to none if there is none.
                c.state.window_menus.erase(own);
            }
            if (menu) c.state.window_menus[c.caller.window] = *menu;
            // Must follow the change of window_menus, which it reads, and precede the release, so
            // that the old menu is replaced on screen before its hold is given up.
            show_window_menu(c.state, *c.platform, c.caller.window);
            if (old) c.state.menus.release(*old);
            return json();
        });
    handlers["set_as_help_menu_for_macos"] =
        at_once([](OperationContext& c, const CommandCall& call) {
            return elsewhere_only(c, call, "help");
        });
    handlers["set_as_windows_menu_for_macos"] =
        at_once([](OperationContext& c, const CommandCall& call) {
            return elsewhere_only(c, call, "Window");
        });
}

// The label is recorded even when there is nothing to show, because set_app_menu goes through this
// set to reach windows that are already open.
void window_opened(BridgeState& state, PagePlatform* platform, const std::string& label) {
    state.windows.insert(label);
    if (platform && state.app_menu && !state.window_menus.contains(label))
        show_window_menu(state, *platform, label);
}

void window_gone(BridgeState& state, PagePlatform* platform, const std::string& label) {
    // Goes first, so that clearing the application menu further down does not ask the platform to
    // update the window that has just gone.
    state.windows.erase(label);
    if (auto own = state.window_menus.find(label); own != state.window_menus.end()) {
        // Copied out because erasing the entry makes `own` invalid.
        NodeKey menu = own->second;
        state.window_menus.erase(own);
        state.menus.release(menu);
    }
    // An application menu goes with the window whose page set it. The remaining windows without a
    // menu of their own are then shown without one. Labels can be compared because a web view has
    // the label of its window.
    if (state.app_menu && state.app_menu->first == label) set_app_menu(state, platform, {});
    // The ids are collected first and released afterwards, since releasing while walking the
    // resource table could invalidate the iterator of the loop.
    std::vector<std::uint32_t> held;
    for (const auto& [rid, resource] : state.resources)
        if (resource.owner == label) held.push_back(rid);
    for (std::uint32_t rid : held)
        state.release(rid, label);
}

// Acts on an item the user chose. A predefined item carries out its command and stops there; any
// other kind sends the menu event with its id. `window` may be empty, and then commands that need
// a window do nothing.
void activate_menu_item(BridgeState& state, const AppHandle& app, NodeKey item,
                        const std::string& window) {
    const menus::Node* node = state.menus.find(item);
    // The item may have been removed or disabled since the menu was shown, in which case the
    // activation is ignored.
    if (!node || !node->enabled) return;
    auto& shell = *detail::HandleAccess::state(app);
    // May be null, as the tests below allow for. Quit and about do not need it.
    PagePlatform* platform = shell.backend->page_platform();
    if (node->kind == MenuItemKind::predefined) {
        using P = PredefinedMenuItem;
        auto edit = [&](EditCommand command) {
            if (platform && !window.empty()) (void)platform->edit(window, command);
        };
        auto on_window = [&](WindowCommand command) {
            if (platform && !window.empty()) (void)platform->window_command(window, command);
        };
        switch (node->predefined) {
        case P::separator:
            break;
        case P::copy:
            edit(EditCommand::copy);
            break;
        case P::cut:
            edit(EditCommand::cut);
            break;
        case P::paste:
            edit(EditCommand::paste);
            break;
        case P::select_all:
            edit(EditCommand::select_all);
            break;
        case P::undo:
            edit(EditCommand::undo);
            break;
        case P::redo:
            edit(EditCommand::redo);
            break;
        case P::minimize:
            on_window(WindowCommand::minimize);
            break;
        case P::close_window:
            on_window(WindowCommand::close);
            break;
        case P::maximize:
            // A toggle and not a plain command: choosing the item again on a maximized window
            // restores it.
            if (platform && !window.empty())
                (void)platform->toggle(window, WindowToggle::maximized);
            break;
        case P::quit:
            app.exit(0);
            break;
        case P::about: {
            const AppIdentity& identity = app.package_info();
            // Empty parts are left out. With all parts present the text is the name and version, a
            // blank line, the description, and the authors on the next line; without a description
            // the authors come directly under the first line.
            std::string message = identity.name + " " + to_string(identity.version);
            if (!identity.description.empty()) message += "\n\n" + identity.description;
            if (!identity.authors.empty()) message += "\n" + identity.authors;
            shell.backend->show_message({menus::predefined_text(P::about, identity.name), message,
                                         MessageKind::info, std::nullopt},
                                        [](bool) {});
            break;
        }
        }
        // Predefined items return here, so pages get no menu event for them.
        return;
    }
    // Copied before the model is changed, so the event does not depend on the node pointer
    // afterwards.
    std::string id = node->id;
    // The mark is switched before the event is sent, so a page that asks is_checked in response
    // gets the new value: an unchecked item already reads true. The event itself carries only the
    // id.
    if (node->kind == MenuItemKind::check) (void)state.menus.set_checked(item, !node->checked);
    emit_event(state, platform, menu_event, json{{"id", id}});
}

} // namespace weft::bridge
