#include "core/bridge/operations.hpp"

namespace weft::bridge {

// Menus and tray icons have no operations here yet: the bridge answers their calls with
// "... is not supported on this platform".
OperationTable built_in_operations() {
    OperationTable table;
    add_app_operations(table);
    add_event_operations(table);
    add_image_operations(table);
    add_path_operations(table);
    add_window_operations(table);
    add_opener_operations(table);
    add_dialog_operations(table);
    return table;
}

} // namespace weft::bridge
