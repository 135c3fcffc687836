#pragma once

#include <chrono>
#include <optional>

namespace weft {

using Clock = std::chrono::steady_clock;

// Decides what a window does when its web process ends: reload at once, unless the previous
// end was less than `window` ago, in which case the page is probably what kills the process and
// reloading would loop.
class CrashLoopGuard {
  public:
    explicit CrashLoopGuard(Clock::duration window = std::chrono::minutes(1)) : window_(window) {}

    enum class Action { reload, show_error };

    // Records an end of the web process at `now` and says what to do about it.
    Action on_crash(Clock::time_point now);

  private:
    Clock::duration window_;
    std::optional<Clock::time_point> last_;
};

// The waits between automatic retries of a page that could not be loaded: `first`, then each
// twice the one before, never more than `longest`. reset() starts over, as after a load that
// worked.
class RetryBackoff {
  public:
    RetryBackoff(Clock::duration first = std::chrono::seconds(2),
                 Clock::duration longest = std::chrono::seconds(60))
        : first_(first), longest_(longest), next_(first) {}

    // The wait before the next retry; each call moves the schedule on.
    Clock::duration next();
    void reset() { next_ = first_; }

  private:
    Clock::duration first_;
    Clock::duration longest_;
    Clock::duration next_;
};

} // namespace weft
