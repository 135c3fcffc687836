#pragma once

#include "recovery.hpp"

namespace weft::chrome {

// When a window's print dialog opens. One dialog at a time: requests while it is open are
// dropped, and so are a page's requests that follow a closed dialog within `quiet`, each of
// which holds the quiet period open again, so a page that prints in a loop gets one dialog and
// the window can always be closed. The user's own request is never held back by a page's burst.
class PrintRequests {
  public:
    explicit PrintRequests(Clock::duration quiet = std::chrono::seconds(2)) : quiet_(quiet) {}

    // A page asked to print (window.print(), from any frame) at `now`: whether the dialog opens.
    bool page_asks(Clock::time_point now);
    // The user asked to print the page: whether the dialog opens.
    bool user_asks();
    // The dialog was answered at `now`: the quiet period starts.
    void dialog_answered(Clock::time_point now);
    // The dialog went without an answer (with its window).
    void dialog_gone() { open_ = false; }

    bool dialog_open() const { return open_; }

  private:
    Clock::duration quiet_;
    bool open_ = false;
    std::optional<Clock::time_point> burst_until_;
};

} // namespace weft::chrome
