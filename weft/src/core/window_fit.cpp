/*
 * Limits width and height separately, so proportions may change: 1200 by 700 in a work area of
 * 1024 by 768 becomes 1024 by 700.
 */
#include "core/window_fit.hpp"

#include <algorithm>

namespace weft {
namespace {

Size within(Size wanted, Size room) {
    return {std::min(wanted.width, room.width), std::min(wanted.height, room.height)};
}

} // namespace

WindowFit fit_window(const WindowEntry& entry, Size work_area) {
    if (work_area.width <= 0 || work_area.height <= 0) return {entry.size, entry.min_size};
    WindowFit fit{within(entry.size, work_area), std::nullopt};
    if (entry.min_size) fit.min_size = within(*entry.min_size, work_area);
    return fit;
}

} // namespace weft
