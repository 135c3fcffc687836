#pragma once

#include "weft/definition.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace weft {

// What a node of a menu tree is. A menu is a root: it has items and no text of its own and is
// never an item of another menu. A submenu is an item that opens items of its own.
enum class MenuItemKind { menu, submenu, normal, check, icon, predefined };

// Items whose action the shell carries out itself.
enum class PredefinedMenuItem {
    separator,
    copy,
    cut,
    paste,
    select_all,
    undo,
    redo,
    minimize,
    maximize,
    close_window,
    quit,
    about
};

// A keyboard shortcut: modifiers and one key. Keys have platform-neutral names: "A".."Z",
// "0".."9", "F1".."F24", and "Enter", "Escape", "Tab", "Space", "Backspace", "Delete", "Insert",
// "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right", "Plus", "Minus", "Equal",
// "Comma", "Period", "Slash", "Backslash", "Semicolon", "Quote", "Backquote", "BracketLeft",
// "BracketRight".
struct Accelerator {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

// One node of a menu tree as a platform shows it: a copy of the core's model at one moment.
struct MenuEntry {
    std::uint64_t key = 0; // names the node to the core while it lives; never reused
    MenuItemKind kind = MenuItemKind::normal;
    PredefinedMenuItem predefined = PredefinedMenuItem::separator; // for predefined items
    std::string text;
    bool enabled = true;
    bool checked = false; // check items
    std::optional<Accelerator> accelerator;
    std::shared_ptr<const Icon> icon; // icon items; may be null
    std::vector<MenuEntry> children;  // menus and submenus, in order
};

// A point in a window's page, in logical pixels from the web view's top left corner, as a page's
// mouse events give it.
struct LogicalPosition {
    double x = 0;
    double y = 0;
};

// The web view's editing commands that predefined items carry out on the focused page.
enum class EditCommand { copy, cut, paste, select_all, undo, redo };

// What predefined items do to their window besides toggling its maximized state.
enum class WindowCommand { minimize, close };

} // namespace weft
