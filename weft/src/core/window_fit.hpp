#pragma once

#include "weft/window_entry.hpp"

#include <optional>

namespace weft {

// The sizes a window asks for on the monitor it is on, in logical pixels: the entry's size and
// smallest size, each no larger than the monitor's work area (the part that panels leave
// free), so that no part of the window, its bars included, is ever out of reach off the
// screen. Where the entry's sizes fit, they are the entry's.
struct WindowFit {
    Size size;
    std::optional<Size> min_size;
    bool operator==(const WindowFit&) const = default;
};

// `work_area` with no width or height (a monitor that tells none) leaves the entry's sizes.
WindowFit fit_window(const WindowEntry& entry, Size work_area);

} // namespace weft
