#pragma once

#include "core/chrome/recovery.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace weft {

// Which of one page's downloads the user's clicks and key presses account for. A gesture lets
// through at most `per_gesture` of the downloads that it started: a navigation that the engine
// marks as made by a user gesture, within `period` after the gesture, that turns into a download
// within `period` after the navigation. Every other download after one that a gesture let
// through, until the next gesture, is one more of a group of downloads the page starts by itself,
// for which the user is asked.
class DownloadGestures {
  public:
    explicit DownloadGestures(Clock::duration period = std::chrono::seconds(10),
                              int per_gesture = 1)
        : period_(period), per_gesture_(per_gesture) {}

    // The user clicked or pressed a key in the page.
    void gesture(Clock::time_point now);
    // The page started a navigation to `uri`; `user_gesture` as the engine marks it.
    void navigation(std::string_view uri, bool user_gesture, Clock::time_point now);

    enum class Kind {
        gesture,    // a gesture started it and had let none through yet: it may proceed
        further,    // one more after a gesture's download, before the next gesture
        unprompted, // no gesture accounts for it, and none let a download through since
    };
    // A download of `uri` started at `now`.
    Kind download(std::string_view uri, Clock::time_point now);

    // The number of gestures so far: a group of further downloads ends with the next one.
    std::uint64_t gestures() const { return gestures_; }

    // Navigations remembered at most, so that a page cannot make the log grow without bound.
    // A download that may come from a navigation forgotten for room counts against the gesture
    // that started that navigation.
    static constexpr std::size_t max_navigations = 256;

  private:
    struct Navigation {
        std::string uri;
        std::uint64_t gesture;
        Clock::time_point at;
    };
    void prune(Clock::time_point now);
    Kind count_against(std::uint64_t gesture);

    Clock::duration period_;
    int per_gesture_;
    std::uint64_t gestures_ = 0;
    std::optional<Clock::time_point> last_gesture_;
    std::deque<Navigation> navigations_;
    std::map<std::uint64_t, int> let_through_; // by gesture, while its navigations are known
    std::optional<Navigation> forgotten_;      // the last navigation dropped for room
    bool group_open_ = false; // a gesture let a download through since the last gesture
};

} // namespace weft
