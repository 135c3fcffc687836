/*
 * Gates print dialogs on an open flag and a quiet deadline; a request that returns true holds the
 * gate until the dialog is answered or gone.
 */
#include "print_requests.hpp"

namespace weft::chrome {

bool PrintRequests::page_asks(Clock::time_point now) {
    if (open_) return false;
    if (burst_until_ && now < *burst_until_) {
        burst_until_ = now + quiet_;
        return false;
    }
    open_ = true;
    return true;
}

bool PrintRequests::user_asks() {
    if (open_) return false;
    open_ = true;
    return true;
}

void PrintRequests::dialog_answered(Clock::time_point now) {
    open_ = false;
    burst_until_ = now + quiet_;
}

} // namespace weft::chrome
