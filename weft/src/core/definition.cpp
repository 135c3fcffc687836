/*
 * Finds a window entry by its label; the first match wins, and null means none.
 */
#include "weft/definition.hpp"

#include <algorithm>

namespace weft {

WindowEntry* AppDefinition::find_window(std::string_view label) {
    auto found = std::ranges::find(windows, label, &WindowEntry::label);
    return found == windows.end() ? nullptr : &*found;
}

const WindowEntry* AppDefinition::find_window(std::string_view label) const {
    // The non-const overload only searches, so casting const away here modifies nothing.
    return const_cast<AppDefinition*>(this)->find_window(label);
}

} // namespace weft
