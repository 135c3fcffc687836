/*
 * Keeps the application's menus as trees of nodes in one map, linked by key in both directions: a
 * parent's child list and each child's parent field, which have to change together. A node starts
 * with one hold from create, gains a parent through insert, and is erased once it has neither. The
 * inserting, removing and setting calls validate before they edit, then tell the observer. The
 * free functions translate kinds and predefined items to names and back through fixed tables, and
 * parse accelerator text.
 */
#include "core/menus/menu_model.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <utility>

namespace weft::menus {
namespace {

std::string quoted(std::string_view id) {
    return "\"" + std::string(id) + "\"";
}

// Counts bytes, not characters: a common Chinese character takes three in UTF-8, so 1365 of them
// (4095 bytes) pass and 1366 do not.
Result<void> check_length(std::string_view what, const std::string& text) {
    if (text.size() > max_text_bytes)
        return fail(ErrorKind::invalid_input, std::string(what) + " is longer than " +
                                                  std::to_string(max_text_bytes) + " bytes");
    return {};
}

// Both fields must be tested: `predefined` defaults to separator on nodes of other kinds too, so
// alone it would take a plain item for a separator.
bool is_separator(const Node& node) {
    return node.kind == MenuItemKind::predefined &&
           node.predefined == PredefinedMenuItem::separator;
}

// Searched in both directions, by kind_name and kind_from_name, so that the two cannot disagree. A
// new kind needs its row here, or its name is "" and cannot be read back.
constexpr std::array kind_names = {
    std::pair{MenuItemKind::menu, "menu"},     std::pair{MenuItemKind::submenu, "submenu"},
    std::pair{MenuItemKind::normal, "normal"}, std::pair{MenuItemKind::check, "check"},
    std::pair{MenuItemKind::icon, "icon"},     std::pair{MenuItemKind::predefined, "predefined"},
};

// Each predefined item with its name and the text it shows when given none.
struct Predefined {
    PredefinedMenuItem item;
    const char* name;
    const char* text;
};
// The texts of quit and about end in a space because predefined_text appends the application's
// name to them: "关于 " with "Demo" gives "关于 Demo".
constexpr std::array predefined_items = {
    Predefined{PredefinedMenuItem::separator, "separator", ""},
    Predefined{PredefinedMenuItem::copy, "copy", "复制"},
    Predefined{PredefinedMenuItem::cut, "cut", "剪切"},
    Predefined{PredefinedMenuItem::paste, "paste", "粘贴"},
    Predefined{PredefinedMenuItem::select_all, "select_all", "全选"},
    Predefined{PredefinedMenuItem::undo, "undo", "撤销"},
    Predefined{PredefinedMenuItem::redo, "redo", "重做"},
    Predefined{PredefinedMenuItem::minimize, "minimize", "最小化"},
    Predefined{PredefinedMenuItem::maximize, "maximize", "最大化"},
    Predefined{PredefinedMenuItem::close_window, "close_window", "关闭窗口"},
    Predefined{PredefinedMenuItem::quit, "quit", "退出 "},
    Predefined{PredefinedMenuItem::about, "about", "关于 "},
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Named keys by their lower-case spellings, with the name they are given.
constexpr std::array<std::pair<const char*, const char*>, 45> named_keys = {{
    {"enter", "Enter"},
    {"return", "Enter"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"tab", "Tab"},
    {"space", "Space"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"ins", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pgup", "PageUp"},
    {"pagedown", "PageDown"},
    {"pgdn", "PageDown"},
    {"up", "Up"},
    {"arrowup", "Up"},
    {"down", "Down"},
    {"arrowdown", "Down"},
    {"left", "Left"},
    {"arrowleft", "Left"},
    {"right", "Right"},
    {"arrowright", "Right"},
    {"plus", "Plus"},
    {"minus", "Minus"},
    {"-", "Minus"},
    {"equal", "Equal"},
    {"=", "Equal"},
    {"comma", "Comma"},
    {",", "Comma"},
    {"period", "Period"},
    {".", "Period"},
    {"slash", "Slash"},
    {"/", "Slash"},
    {"backslash", "Backslash"},
    {"\\", "Backslash"},
    {"semicolon", "Semicolon"},
    {";", "Semicolon"},
    {"quote", "Quote"},
    {"backquote", "Backquote"},
    {"`", "Backquote"},
    {"bracketleft", "BracketLeft"},
    {"bracketright", "BracketRight"},
}};

// Gives a key its one canonical name, or nothing when the token is no known key. A single letter
// or digit comes first ("s" gives "S"), then function keys, then the named keys, so that spellings
// such as "esc" and "Escape" end up equal.
std::optional<std::string> key_name(std::string_view token) {
    if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0])))
        return std::string(1, char(std::toupper(static_cast<unsigned char>(token[0]))));
    std::string low = lower(token);
    // At most two characters, both digits, reach std::stoi, so it can neither throw nor overflow.
    // "f12" gives F12 and "f05" gives F5; "f25" is out of range, matches nothing further down and
    // ends as unknown.
    if (low.size() >= 2 && low.size() <= 3 && low[0] == 'f' &&
        std::all_of(low.begin() + 1, low.end(), [](char c) { return std::isdigit(c); })) {
        int number = std::stoi(low.substr(1));
        if (number >= 1 && number <= 24) return "F" + std::to_string(number);
    }
    for (auto [spelling, name] : named_keys)
        if (low == spelling) return std::string(name);
    if (low == "[") return "BracketLeft";
    if (low == "]") return "BracketRight";
    if (low == "'") return "Quote";
    return std::nullopt;
}

} // namespace

std::string_view kind_name(MenuItemKind kind) {
    for (auto [each, name] : kind_names)
        if (each == kind) return name;
    return "";
}

std::optional<MenuItemKind> kind_from_name(std::string_view name) {
    for (auto [kind, each] : kind_names)
        if (each == name) return kind;
    return std::nullopt;
}

std::string_view predefined_name(PredefinedMenuItem item) {
    for (const auto& each : predefined_items)
        if (each.item == item) return each.name;
    return "";
}

std::optional<PredefinedMenuItem> predefined_from_name(std::string_view name) {
    for (const auto& each : predefined_items)
        if (each.name == name) return each.item;
    return std::nullopt;
}

std::string predefined_text(PredefinedMenuItem item, std::string_view app_name) {
    for (const auto& each : predefined_items) {
        if (each.item != item) continue;
        std::string text = each.text;
        if (item == PredefinedMenuItem::quit || item == PredefinedMenuItem::about) text += app_name;
        return text;
    }
    return "";
}

// Cuts the text at each '+' and reads every part as a modifier or the key, in any order; a
// modifier named twice changes nothing. "Ctrl + s" gives control with key "S". The '+' key itself
// must be written "Plus": "Ctrl++" has an empty second part and fails, as do "" and "Ctrl+".
Result<Accelerator> parse_accelerator(std::string_view text) {
    auto invalid = [&](const std::string& why) {
        return fail(ErrorKind::invalid_input, "invalid accelerator " + quoted(text) + ": " + why);
    };
    Accelerator out;
    std::optional<std::string> key;
    std::string_view rest = text;
    while (true) {
        auto plus = rest.find('+');
        std::string_view token = trimmed(rest.substr(0, plus));
        if (token.empty()) return invalid("an empty part");
        std::string low = lower(token);
        if (low == "ctrl" || low == "control" || low == "cmdorctrl" || low == "commandorcontrol")
            out.control = true;
        else if (low == "shift")
            out.shift = true;
        else if (low == "alt" || low == "option")
            out.alt = true;
        else if (low == "super" || low == "cmd" || low == "command" || low == "meta")
            out.super = true;
        else if (key)
            return invalid("more than one key");
        else if (auto name = key_name(token))
            key = *name;
        else
            return invalid("unknown key " + quoted(token));
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    if (!key) return invalid("no key");
    out.key = *key;
    return out;
}

// Checks the fields against the kind before touching nodes_ or next_key_, so a refused node leaves
// no trace and uses up no key. Keys only count up, so a stale key does not come to name a newer
// node.
Result<NodeKey> MenuModel::create(NewNode fields) {
    if (nodes_.size() >= max_items)
        return fail(ErrorKind::invalid_input,
                    "too many menu items: at most " + std::to_string(max_items) + " exist at once");
    Node node;
    node.key = next_key_;
    node.kind = fields.kind;
    node.predefined = fields.predefined;
    // Node 7 made without an id gets "7". Ids need not be unique: when two nodes of a tree share
    // one, find_by_id returns the first in menu order.
    node.id = fields.id.value_or(std::to_string(node.key));
    WEFT_TRY(check_length("a menu item's id", node.id));
    if (fields.text) {
        if (node.kind == MenuItemKind::menu)
            return fail(ErrorKind::invalid_input, "a menu has no text: give it to a submenu");
        if (is_separator(node)) return fail(ErrorKind::invalid_input, "a separator has no text");
        WEFT_TRY(check_length("a menu item's text", *fields.text));
        node.text = std::move(*fields.text);
    }
    if (fields.checked && node.kind != MenuItemKind::check)
        return fail(ErrorKind::invalid_input, "only a check item can be checked");
    if (fields.icon && node.kind != MenuItemKind::icon)
        return fail(ErrorKind::invalid_input, "only an icon item takes an icon");
    if (fields.accelerator && (node.has_items() || is_separator(node)))
        return fail(ErrorKind::invalid_input, "menus, submenus and separators take no accelerator");
    node.enabled = fields.enabled;
    node.checked = fields.checked;
    node.accelerator = std::move(fields.accelerator);
    node.icon = std::move(fields.icon);
    // This first hold belongs to the caller, who must release it; the new node is in no menu yet,
    // so nothing else keeps it.
    node.holds = 1;
    ++next_key_;
    NodeKey key = node.key;
    nodes_.emplace(key, std::move(node));
    return key;
}

const Node* MenuModel::find(NodeKey key) const {
    auto found = nodes_.find(key);
    return found == nodes_.end() ? nullptr : &found->second;
}

Result<Node*> MenuModel::node(NodeKey key) {
    auto found = nodes_.find(key);
    if (found == nodes_.end())
        return fail(ErrorKind::not_found, "there is no menu item " + std::to_string(key));
    return &found->second;
}

Result<Node*> MenuModel::container(NodeKey key) {
    Node* found = WEFT_TRY(node(key));
    if (!found->has_items())
        return fail(ErrorKind::invalid_input,
                    "the item " + quoted(found->id) + " is not a menu or submenu");
    return found;
}

void MenuModel::hold(NodeKey key) {
    if (auto found = nodes_.find(key); found != nodes_.end()) ++found->second.holds;
}

// The last hold gone and in no menu: the node goes, and so do those of its items that nothing
// else holds. Iterative, so that no nesting of menus can exhaust the stack.
void MenuModel::release(NodeKey key) {
    auto found = nodes_.find(key);
    // A release too many stops here: holds is unsigned and would wrap round to a huge count,
    // keeping the node for good.
    if (found == nodes_.end() || found->second.holds == 0) return;
    // A node still in a menu stays, even with no holds; its removal from the menu, or the end of
    // its parent, settles its fate later.
    if (--found->second.holds > 0 || found->second.parent) return;
    std::vector<NodeKey> doomed{key};
    while (!doomed.empty()) {
        auto gone = nodes_.find(doomed.back());
        doomed.pop_back();
        if (gone == nodes_.end()) continue;
        for (NodeKey child : gone->second.children) {
            auto item = nodes_.find(child);
            if (item == nodes_.end()) continue;
            // Each item is detached before its holds are looked at: one still held lives on as the
            // root of its own tree, one with none is doomed too. If a submenu with items A (one
            // hold) and B (none) goes, B goes with it and A stays.
            item->second.parent.reset();
            if (item->second.holds == 0) doomed.push_back(child);
        }
        nodes_.erase(gone);
    }
}

// Counts the node itself as the first level: 1 for a plain item, 2 for a submenu of plain items.
// insert needs this because a submenu may be filled before it is put in place.
std::size_t MenuModel::height(NodeKey key) const {
    // Depth first with an explicit stack: (node, its level below `key`).
    std::size_t deepest = 0;
    std::vector<std::pair<NodeKey, std::size_t>> stack{{key, 1}};
    while (!stack.empty()) {
        auto [at, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        if (const Node* each = find(at))
            for (NodeKey child : each->children)
                stack.emplace_back(child, level + 1);
    }
    return deepest;
}

Result<void> MenuModel::insert(NodeKey parent_key, std::size_t position,
                               std::span<const NodeKey> items) {
    Node* parent = WEFT_TRY(container(parent_key));
    if (position > parent->children.size())
        return fail(ErrorKind::invalid_input,
                    "position " + std::to_string(position) + " is out of range: the menu holds " +
                        std::to_string(parent->children.size()) + " items");
    // The parent and the menus that enclose it: none of them may go inside it.
    std::set<NodeKey> enclosing{parent_key};
    // Walks up the parent links to the root. The topmost submenu has no parent, so the "already in
    // a menu" check would let it through and the tree would become a loop.
    for (const Node* above = parent; above && above->parent; above = find(*above->parent))
        enclosing.insert(*above->parent);
    // The number of enclosing menus, the parent included, is the parent's own level: 1 for a root.
    // With a limit of 32, a parent at level 31 takes a plain item (31 + 1 = 32) and one at level
    // 32 takes nothing.
    std::size_t depth = enclosing.size();
    std::set<NodeKey> seen;
    for (NodeKey key : items) {
        const Node* item = WEFT_TRY(node(key));
        if (item->kind == MenuItemKind::menu)
            return fail(ErrorKind::invalid_input,
                        "the menu " + quoted(item->id) + " cannot be an item: use a submenu");
        if (key == parent_key)
            return fail(ErrorKind::invalid_input,
                        "the submenu " + quoted(item->id) + " cannot be put inside itself");
        if (enclosing.contains(key))
            return fail(ErrorKind::invalid_input,
                        "the submenu " + quoted(item->id) + " encloses the menu it would go into");
        if (item->parent)
            return fail(ErrorKind::invalid_input,
                        "the item " + quoted(item->id) +
                            " is already in a menu: remove it from there first");
        // Needed because no parent is set until all items have passed: a repeated key would look
        // free both times and end up twice in the list.
        if (!seen.insert(key).second)
            return fail(ErrorKind::invalid_input,
                        "the item " + quoted(item->id) + " is named twice");
        if (depth + height(key) > max_depth)
            return fail(ErrorKind::invalid_input,
                        "menus nest at most " + std::to_string(max_depth) + " levels deep");
    }
    parent->children.insert(parent->children.begin() + std::ptrdiff_t(position), items.begin(),
                            items.end());
    for (NodeKey key : items)
        nodes_.at(key).parent = parent_key;
    // Told in ascending order, so an observer that repeats each step finds every position valid:
    // two items put in at 2 are reported at 2, then 3. Each entry carries the item's whole
    // subtree.
    if (observer_)
        for (std::size_t i = 0; i < items.size(); ++i)
            observer_->inserted(parent_key, position + i, entry(items[i]));
    return {};
}

Result<void> MenuModel::remove(NodeKey parent_key, NodeKey item) {
    Node* parent = WEFT_TRY(container(parent_key));
    auto at = std::ranges::find(parent->children, item);
    if (at == parent->children.end()) {
        const Node* named = find(item);
        return fail(ErrorKind::not_found, "the item " +
                                              quoted(named ? named->id : std::to_string(item)) +
                                              " is not in the menu " + quoted(parent->id));
    }
    // Taken before the erase, which makes `at` invalid; the observer is given the position the
    // item had.
    auto position = std::size_t(at - parent->children.begin());
    parent->children.erase(at);
    if (observer_) observer_->removed(parent_key, position);
    Node& removed = nodes_.at(item);
    removed.parent.reset();
    // Released as if by its last holder when nothing else holds it.
    if (removed.holds == 0) {
        // release does nothing at zero holds, so one is lent for it to take away. The parent was
        // reset above, so the node is then erased, along with the items under it that nothing
        // holds.
        removed.holds = 1;
        release(item);
    }
    return {};
}

Result<NodeKey> MenuModel::remove_at(NodeKey parent_key, std::size_t position) {
    Node* parent = WEFT_TRY(container(parent_key));
    if (position >= parent->children.size())
        return fail(ErrorKind::invalid_input,
                    "position " + std::to_string(position) + " is out of range: the menu holds " +
                        std::to_string(parent->children.size()) + " items");
    NodeKey item = parent->children[position];
    // Taken first: without it, remove would erase an item that had no holds, and the returned key
    // would name nothing. The caller must release this hold.
    hold(item);
    WEFT_TRY(remove(parent_key, item));
    return item;
}

std::optional<NodeKey> MenuModel::find_by_id(NodeKey root, std::string_view id) const {
    std::vector<NodeKey> stack{root};
    while (!stack.empty()) {
        const Node* at = find(stack.back());
        stack.pop_back();
        if (!at) continue;
        if (at->id == id) return at->key;
        // Pushed last to first so that the first child is popped first: nodes are met in the order
        // the menu lists them, each before its own items.
        for (auto child = at->children.rbegin(); child != at->children.rend(); ++child)
            stack.push_back(*child);
    }
    return std::nullopt;
}

void MenuModel::notify_changed(const Node& node) {
    if (!observer_) return;
    MenuEntry shown = entry(node.key);
    // The children are dropped because `changed` reports the node's own state; changes to its
    // items are reported by calls of their own.
    shown.children.clear();
    observer_->changed(shown);
}

Result<void> MenuModel::set_text(NodeKey key, std::string text) {
    Node* at = WEFT_TRY(node(key));
    if (at->kind == MenuItemKind::menu)
        return fail(ErrorKind::invalid_input, "a menu has no text: give it to a submenu");
    if (is_separator(*at)) return fail(ErrorKind::invalid_input, "a separator has no text");
    WEFT_TRY(check_length("a menu item's text", text));
    at->text = std::move(text);
    notify_changed(*at);
    return {};
}

Result<void> MenuModel::set_enabled(NodeKey key, bool enabled) {
    Node* at = WEFT_TRY(node(key));
    if (at->kind == MenuItemKind::menu)
        return fail(ErrorKind::invalid_input, "a menu is always enabled: its items are not");
    at->enabled = enabled;
    notify_changed(*at);
    return {};
}

Result<void> MenuModel::set_checked(NodeKey key, bool checked) {
    Node* at = WEFT_TRY(node(key));
    if (at->kind != MenuItemKind::check)
        return fail(ErrorKind::invalid_input,
                    "the item " + quoted(at->id) + " is not a check item");
    // Stored as given, not toggled; the observer is told even when the node already had this
    // value.
    at->checked = checked;
    notify_changed(*at);
    return {};
}

Result<void> MenuModel::set_accelerator(NodeKey key, std::optional<Accelerator> accelerator) {
    Node* at = WEFT_TRY(node(key));
    if (at->has_items() || is_separator(*at))
        return fail(ErrorKind::invalid_input, "menus, submenus and separators take no accelerator");
    at->accelerator = std::move(accelerator);
    notify_changed(*at);
    return {};
}

Result<void> MenuModel::set_icon(NodeKey key, std::shared_ptr<const Icon> icon) {
    Node* at = WEFT_TRY(node(key));
    if (at->kind != MenuItemKind::icon)
        return fail(ErrorKind::invalid_input,
                    "the item " + quoted(at->id) + " is not an icon item");
    at->icon = std::move(icon);
    notify_changed(*at);
    return {};
}

// Recursive: the insert check keeps every tree within max_depth levels.
MenuEntry MenuModel::entry(NodeKey key) const {
    // An unknown key gives a default-made entry, not a failure, so a caller that must tell the two
    // apart looks with find first.
    const Node* at = find(key);
    if (!at) return {};
    MenuEntry out{at->key,     at->kind,        at->predefined, at->text, at->enabled,
                  at->checked, at->accelerator, at->icon,       {}};
    out.children.reserve(at->children.size());
    for (NodeKey child : at->children)
        out.children.push_back(entry(child));
    return out;
}

} // namespace weft::menus
