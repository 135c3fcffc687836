#pragma once

#include "core/chrome/recovery.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace weft {

enum class Gesture { click, key };

// Which of the input events that a view receives are gestures of the user's: a mouse button
// press, and a key press that is neither a modifier nor the key's auto-repeat (a press of a key
// that is held: no release came since its last press).
class InputGestures {
  public:
    std::optional<Gesture> button_press() { return Gesture::click; }
    std::optional<Gesture> key_press(unsigned keycode, bool modifier);
    void key_release(unsigned keycode);
    // The view lost the keyboard: the releases of held keys go elsewhere.
    void focus_lost() { held_.clear(); }

  private:
    std::set<unsigned> held_; // at most one entry a key of the keyboard
};

// Which of one page's downloads the user's clicks and key presses account for. A gesture lets
// through at most `per_gesture` of the downloads that it started: a navigation that the engine
// marks as made by a user gesture, within `period` after the gesture, that turns into a download
// within `period` after the navigation. Every other download after one that a gesture let
// through, until the next gesture, is one more of a group of downloads the page starts by itself,
// for which the user is asked. Typing is one gesture: a key press less than `period` after the
// previous key press goes on with its gesture, so that typed text lets through one download.
//
// A gesture belongs to the frame that received it: the web process credits each click and key
// press to its frame's origin (credit), and a download counts for the origin of the gesture it
// is counted against (credited_origin); "" when no frame was credited with it.
class DownloadGestures {
  public:
    explicit DownloadGestures(Clock::duration period = std::chrono::seconds(10),
                              int per_gesture = 1)
        : period_(period), per_gesture_(per_gesture) {}

    // The user clicked or pressed a key in the page.
    void gesture(Clock::time_point now, Gesture kind = Gesture::click);
    // A frame of `origin` received a gesture of `kind`: the oldest gesture of that kind not yet
    // credited, less than `credit_window` old, is that frame's. Reports come in the order of the
    // input, so gestures before it that no frame reported stay uncredited.
    void credit(Gesture kind, std::string_view origin, Clock::time_point now);
    static constexpr Clock::duration credit_window = std::chrono::seconds(2);
    // The page started a navigation to `uri`; `user_gesture` as the engine marks it.
    void navigation(std::string_view uri, bool user_gesture, Clock::time_point now);

    enum class Kind {
        gesture,    // a gesture started it and had let none through yet: it may proceed
        further,    // one more after a gesture's download, before the next gesture
        unprompted, // no gesture accounts for it, and none let a download through since
    };
    // A download of `uri` started at `now`.
    Kind download(std::string_view uri, Clock::time_point now);
    // The origin credited with the gesture that the last download was counted against ("" for
    // none): the origin that started the download, which its question names.
    const std::string& credited_origin() const { return origin_; }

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
    struct Uncredited {
        std::uint64_t gesture;
        Gesture kind;
        Clock::time_point at;
    };
    static constexpr std::size_t max_uncredited = 64;
    void prune(Clock::time_point now);
    Kind count_against(std::uint64_t gesture);
    void credit_of(std::uint64_t gesture);

    Clock::duration period_;
    int per_gesture_;
    std::uint64_t gestures_ = 0;
    std::optional<Clock::time_point> last_gesture_;
    std::optional<Clock::time_point> last_key_; // of the typing that the latest gesture is
    std::deque<Uncredited> uncredited_;
    std::map<std::uint64_t, std::string> origins_; // by gesture, as long as let_through_
    std::string origin_;
    std::deque<Navigation> navigations_;
    std::map<std::uint64_t, int> let_through_; // by gesture, while its navigations are known
    std::optional<Navigation> forgotten_;      // the last navigation dropped for room
    bool group_open_ = false; // a gesture let a download through since the last gesture
};

} // namespace weft
