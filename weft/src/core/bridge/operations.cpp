#include "core/bridge/operations.hpp"

namespace weft::bridge {

std::uint32_t BridgeState::hold_menu_node(const std::string& owner, menus::NodeKey node) {
    auto [at, fresh] = menu_resources.try_emplace({owner, node}, 0);
    if (!fresh) return at->second;
    at->second = take_id();
    menus.hold(node);
    resources.emplace(at->second, Resource{owner, node});
    return at->second;
}

bool BridgeState::release(std::uint32_t rid, const std::string& owner) {
    auto found = resources.find(rid);
    if (found == resources.end() || found->second.owner != owner) return false;
    Resource gone = std::move(found->second);
    resources.erase(found);
    if (const auto* node = std::get_if<menus::NodeKey>(&gone.value)) {
        menu_resources.erase({owner, *node});
        menus.release(*node);
    }
    return true;
}

// What the services declare as carried out, and nothing else: a handler for any other name does
// not compile, and a test finds a declared operation without one.
OperationTable built_in_operations() {
    OperationTable table;
    add_app_operations(table);
    add_event_operations(table);
    add_image_operations(table);
    add_path_operations(table);
    add_window_operations(table);
    add_opener_operations(table);
    add_dialog_operations(table);
    add_menu_operations(table);
    add_tray_operations(table);
    return table;
}

} // namespace weft::bridge
