#include "download_gestures.hpp"

namespace weft {

void DownloadGestures::gesture(Clock::time_point now) {
    ++gestures_;
    last_gesture_ = now;
    group_open_ = false;
    prune(now);
}

void DownloadGestures::navigation(std::string_view uri, bool user_gesture, Clock::time_point now) {
    prune(now);
    if (!user_gesture || !last_gesture_ || now - *last_gesture_ >= period_) return;
    navigations_.push_back({std::string(uri), gestures_, now});
    if (navigations_.size() > max_navigations) {
        forgotten_ = std::move(navigations_.front());
        forgotten_->uri.clear();
        navigations_.pop_front();
    }
}

DownloadGestures::Kind DownloadGestures::download(std::string_view uri, Clock::time_point now) {
    prune(now);
    for (auto it = navigations_.begin(); it != navigations_.end(); ++it) {
        if (it->uri != uri) continue;
        std::uint64_t gesture = it->gesture;
        navigations_.erase(it);
        return count_against(gesture);
    }
    if (forgotten_) return count_against(forgotten_->gesture);
    return group_open_ ? Kind::further : Kind::unprompted;
}

DownloadGestures::Kind DownloadGestures::count_against(std::uint64_t gesture) {
    int& used = let_through_[gesture];
    if (used >= per_gesture_) return Kind::further;
    ++used;
    // Only the latest gesture's download opens a group: an older one's ended with that gesture.
    if (gesture == gestures_) group_open_ = true;
    return Kind::gesture;
}

void DownloadGestures::prune(Clock::time_point now) {
    while (!navigations_.empty() && now - navigations_.front().at >= period_)
        navigations_.pop_front();
    if (forgotten_ && now - forgotten_->at >= period_) forgotten_.reset();
    // A gesture's count is needed only while a navigation of it may still become a download;
    // the latest gesture's is kept too, so that a new navigation of it sees its count.
    std::uint64_t oldest = forgotten_             ? forgotten_->gesture
                           : navigations_.empty() ? gestures_
                                                  : navigations_.front().gesture;
    let_through_.erase(let_through_.begin(), let_through_.lower_bound(oldest));
}

} // namespace weft
