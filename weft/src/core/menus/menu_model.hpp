#pragma once

#include "weft/error.hpp"
#include "weft/menus.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace weft::menus {

using NodeKey = std::uint64_t;

// Limits that keep a hostile page's menus within what a platform can show.
inline constexpr std::size_t max_depth = 32;        // menus inside menus, the root included
inline constexpr std::size_t max_text_bytes = 4096; // an item's text or id
inline constexpr std::size_t max_items = 100'000;   // nodes alive at once

// What a new node is made from.
struct NewNode {
    MenuItemKind kind = MenuItemKind::normal;
    std::optional<std::string> id = std::nullopt; // none: the node's key as text
    std::optional<std::string> text = std::nullopt;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator = std::nullopt;
    std::shared_ptr<const Icon> icon = nullptr;
    PredefinedMenuItem predefined = PredefinedMenuItem::separator;
};

// One node of a menu tree.
struct Node {
    NodeKey key = 0;
    MenuItemKind kind = MenuItemKind::normal;
    PredefinedMenuItem predefined = PredefinedMenuItem::separator;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    std::shared_ptr<const Icon> icon;
    std::vector<NodeKey> children;
    std::optional<NodeKey> parent; // an item is in one menu at a time
    std::size_t holds = 0;         // holders besides the parent: page resources, attachments

    bool has_items() const { return kind == MenuItemKind::menu || kind == MenuItemKind::submenu; }
};

// Told of every change to nodes that may be shown, after it is made.
class MenuObserver {
  public:
    virtual ~MenuObserver() = default;
    virtual void inserted(NodeKey parent, std::size_t position, const MenuEntry& entry) = 0;
    virtual void removed(NodeKey parent, std::size_t position) = 0;
    virtual void changed(const MenuEntry& entry) = 0;
};

// The menu trees of the application: nodes with ids, text, state, accelerators and icons, each
// in at most one menu. A node lives while something holds it (a page's resource, a window that
// shows it) or its menu does; releasing the last hold removes it and releases its items.
class MenuModel {
  public:
    explicit MenuModel(MenuObserver* observer = nullptr) : observer_(observer) {}

    // A new node with one hold. Fails on text or ids over the limit, text on a menu or
    // separator, an icon on an item that is not an icon item, or too many nodes.
    Result<NodeKey> create(NewNode fields);

    // Holds and releases of a node that exists.
    void hold(NodeKey key);
    void release(NodeKey key);

    const Node* find(NodeKey key) const;
    std::size_t size() const { return nodes_.size(); }

    // Puts `items` into the menu or submenu `parent`, starting at `position` (0 to its item
    // count). Either all go in or, on a failure, none: an item that is a menu, already in a
    // menu, named twice, the parent itself or one of its enclosing submenus, or that would
    // nest deeper than max_depth.
    Result<void> insert(NodeKey parent, std::size_t position, std::span<const NodeKey> items);
    Result<void> remove(NodeKey parent, NodeKey item);
    // Takes out item `position`. The caller gets the item with a hold of its own.
    Result<NodeKey> remove_at(NodeKey parent, std::size_t position);

    // The first node at or under `root`, depth first, whose id is `id`.
    std::optional<NodeKey> find_by_id(NodeKey root, std::string_view id) const;

    Result<void> set_text(NodeKey key, std::string text);
    Result<void> set_enabled(NodeKey key, bool enabled);
    Result<void> set_checked(NodeKey key, bool checked);
    Result<void> set_accelerator(NodeKey key, std::optional<Accelerator> accelerator);
    Result<void> set_icon(NodeKey key, std::shared_ptr<const Icon> icon);

    // The node and everything under it as a platform shows it.
    MenuEntry entry(NodeKey key) const;

  private:
    Result<Node*> node(NodeKey key);
    Result<Node*> container(NodeKey key);
    void notify_changed(const Node& node);
    std::size_t height(NodeKey key) const;

    MenuObserver* observer_;
    std::unordered_map<NodeKey, Node> nodes_;
    NodeKey next_key_ = 1;
};

// The text of a menu item kind as pages name it ("menu", "submenu", "normal", "check", "icon",
// "predefined") and back.
std::string_view kind_name(MenuItemKind kind);
std::optional<MenuItemKind> kind_from_name(std::string_view name);

// Predefined items by name ("separator", "copy", ..., "close_window", "quit", "about").
std::string_view predefined_name(PredefinedMenuItem item);
std::optional<PredefinedMenuItem> predefined_from_name(std::string_view name);

// The text a predefined item shows when it is given none; `app_name` names the application in
// "about" and "quit".
std::string predefined_text(PredefinedMenuItem item, std::string_view app_name);

// Parses "CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+Plus": modifiers (Ctrl or Control, CmdOrCtrl or
// CommandOrControl, Shift, Alt or Option, Super, Cmd, Command or Meta) and one key, joined by
// '+', without regard to case.
Result<Accelerator> parse_accelerator(std::string_view text);

} // namespace weft::menus
