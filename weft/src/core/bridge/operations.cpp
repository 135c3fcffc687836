#include "core/bridge/operations.hpp"

namespace weft::bridge {

// What the catalogue marks as carried out, and nothing else: a test holds the two together.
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
