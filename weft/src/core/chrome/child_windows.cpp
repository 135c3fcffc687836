/*
 * Decides whether a page may open a window, judging gesture, rate and address, and works out the
 * size it gets.
 */
#include "child_windows.hpp"

#include <algorithm>

namespace weft {

bool PopupLimit::allow(bool user_gesture, Clock::time_point now) {
    if (!user_gesture) return false;
    // The period runs from a request, not from a fixed clock: with the default limits, requests at
    // 0, 1 and 2 seconds pass, one at 9 is refused, and one at 10 starts a new period.
    if (!period_start_ || now - *period_start_ >= period_) {
        period_start_ = now;
        opened_ = 0;
    }
    if (opened_ >= burst_) return false;
    ++opened_;
    return true;
}

} // namespace weft

namespace weft::chrome {
namespace {

constexpr int default_width = 800;
constexpr int default_height = 600;
constexpr int smallest_side = 100;

} // namespace

bool child_window_may_open(std::string_view address) {
    return address.empty() || address == "about:blank" || address.starts_with("http://") ||
           address.starts_with("https://");
}

WindowSize child_window_size(WindowSize asked, std::optional<WindowSize> work_area) {
    int width = asked.width > 0 ? asked.width : default_width;
    int height = asked.height > 0 ? asked.height : default_height;
    if (work_area) {
        width = std::min(width, work_area->width);
        height = std::min(height, work_area->height);
    }
    // Applied last, so the minimum wins over a smaller work area.
    return {std::max(width, smallest_side), std::max(height, smallest_side)};
}

} // namespace weft::chrome
