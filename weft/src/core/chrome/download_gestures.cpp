/*
 * Numbers the user's gestures and uses those numbers to decide which downloads they account for. A
 * new gesture raises the count, a credit ties an origin to a number, and a navigation stores its
 * URI under the current one. A download looks its URI up among the stored navigations and is
 * counted against the number found there. Both maps are keyed by that number, so pruning can cut
 * them at the oldest one still needed.
 */
#include "download_gestures.hpp"

namespace weft {

std::optional<Gesture> InputGestures::key_press(unsigned keycode, bool modifier) {
    if (modifier) return std::nullopt;
    if (!held_.insert(keycode).second) return std::nullopt; // held: the key's auto-repeat
    return Gesture::key;
}

void InputGestures::key_release(unsigned keycode) {
    held_.erase(keycode);
}

void DownloadGestures::gesture(Clock::time_point now, Gesture kind) {
    // The gap is measured from the previous key press, not the first: with a period of 10 s, keys
    // at 0, 8 and 16 s are one gesture. A click in between clears last_key_ and ends the run.
    bool typing_on = kind == Gesture::key && last_key_ && now >= *last_key_ &&
                     now - *last_key_ < period_ && gestures_ > 0;
    last_key_ = kind == Gesture::key ? std::optional(now) : std::nullopt;
    if (!typing_on) {
        ++gestures_;
        group_open_ = false;
    }
    last_gesture_ = now;
    uncredited_.push_back({gestures_, kind, now});
    if (uncredited_.size() > max_uncredited) uncredited_.pop_front();
    prune(now);
}

void DownloadGestures::credit(Gesture kind, std::string_view origin, Clock::time_point now) {
    while (!uncredited_.empty() && now - uncredited_.front().at >= credit_window)
        uncredited_.pop_front();
    for (auto it = uncredited_.begin(); it != uncredited_.end(); ++it) {
        if (it->kind != kind) continue;
        origins_[it->gesture] = std::string(origin);
        // Skipped entries go along with the match, since later reports cannot be for earlier
        // input.
        uncredited_.erase(uncredited_.begin(), it + 1);
        return;
    }
}

void DownloadGestures::credit_of(std::uint64_t gesture) {
    auto found = origins_.find(gesture);
    origin_ = found == origins_.end() ? std::string() : found->second;
}

void DownloadGestures::navigation(std::string_view uri, bool user_gesture, Clock::time_point now) {
    prune(now);
    if (!user_gesture || !last_gesture_ || now - *last_gesture_ >= period_) return;
    navigations_.push_back({std::string(uri), gestures_, now});
    if (navigations_.size() > max_navigations) {
        // Each drop replaces the one before, so the newest dropped navigation is kept and expires
        // last.
        forgotten_ = std::move(navigations_.front());
        forgotten_->uri.clear();
        navigations_.pop_front();
    }
}

DownloadGestures::Kind DownloadGestures::download(std::string_view uri, Clock::time_point now) {
    prune(now);
    origin_.clear();
    for (auto it = navigations_.begin(); it != navigations_.end(); ++it) {
        if (it->uri != uri) continue;
        std::uint64_t gesture = it->gesture;
        // A navigation accounts for one download only; of two with the same URI the older is used
        // up first.
        navigations_.erase(it);
        return count_against(gesture);
    }
    if (forgotten_) return count_against(forgotten_->gesture);
    if (!group_open_) return Kind::unprompted;
    credit_of(gestures_);
    return Kind::further;
}

DownloadGestures::Kind DownloadGestures::count_against(std::uint64_t gesture) {
    credit_of(gesture);
    // A gesture not yet in the map starts at 0; with per_gesture_ 1 its second download is a
    // further one.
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
    // Numbers only grow: if the oldest navigation left belongs to gesture 5, entries below 5 go.
    let_through_.erase(let_through_.begin(), let_through_.lower_bound(oldest));
    origins_.erase(origins_.begin(), origins_.lower_bound(oldest));
}

} // namespace weft
