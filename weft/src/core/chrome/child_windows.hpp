#pragma once

#include "recovery.hpp"

#include <optional>
#include <string_view>

namespace weft {

// Bounds the new windows that pages of one window may open: only after a user gesture, and no
// more than `burst` within `period`.
class PopupLimit {
  public:
    PopupLimit(int burst = 3, Clock::duration period = std::chrono::seconds(10))
        : burst_(burst), period_(period) {}

    // Whether a request at `now` may open a window; an allowed request counts against the burst.
    bool allow(bool user_gesture, Clock::time_point now);

  private:
    int burst_;
    Clock::duration period_;
    std::optional<Clock::time_point> period_start_;
    int opened_ = 0;
};

} // namespace weft

namespace weft::chrome {

// Whether a page may open a window at `address` (window.open, a link with a target): web
// addresses and a blank page only.
bool child_window_may_open(std::string_view address);

// A window's size in logical pixels.
struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The size of a window a page opens: what the page asked for (a side of 0 or less when it asked
// for none, which gives 800 by 600), within the work area of the opener's screen where it is
// known, and never smaller than 100 a side.
WindowSize child_window_size(WindowSize asked, std::optional<WindowSize> work_area);

} // namespace weft::chrome
