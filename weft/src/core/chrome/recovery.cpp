/*
 * Chooses reload or error after a crash, and spaces out retries.
 */
#include "recovery.hpp"

#include <algorithm>

namespace weft {

CrashLoopGuard::Action CrashLoopGuard::on_crash(Clock::time_point now) {
    bool again = last_ && now - *last_ < window_;
    last_ = now;
    return again ? Action::show_error : Action::reload;
}

Clock::duration RetryBackoff::next() {
    Clock::duration wait = next_;
    // With the defaults the waits run 2, 4, 8, 16, 32, 60, 60 seconds.
    next_ = std::min(next_ * 2, longest_);
    return wait;
}

} // namespace weft
