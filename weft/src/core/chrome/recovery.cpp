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
    next_ = std::min(next_ * 2, longest_);
    return wait;
}

bool PopupLimit::allow(bool user_gesture, Clock::time_point now) {
    if (!user_gesture) return false;
    if (!period_start_ || now - *period_start_ >= period_) {
        period_start_ = now;
        opened_ = 0;
    }
    if (opened_ >= burst_) return false;
    ++opened_;
    return true;
}

} // namespace weft
