#pragma once

#include "close_journey.hpp"
#include "download_groups.hpp"
#include "page_recovery.hpp"
#include "permission_questions.hpp"
#include "window_chrome.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace weft::chrome {

// The core's drivers of one window's chrome, attached when the window opens: the journeys that
// its WindowChrome names, and only those, driving the window's presenters. The backend reports
// to them what the user and the engine do; a journey the window does not have is null.
class WindowJourneys {
  public:
    WindowJourneys(const WindowChrome& chrome, WindowPresenters& presenters);
    WindowJourneys(const WindowJourneys&) = delete;
    WindowJourneys& operator=(const WindowJourneys&) = delete;

    CloseJourney* close() { return close_ ? &*close_ : nullptr; }
    LeaveQuestion* leave() { return leave_ ? &*leave_ : nullptr; }
    PageRecovery* recovery() { return recovery_ ? &*recovery_ : nullptr; }
    DownloadGroups* downloads() { return downloads_ ? &*downloads_ : nullptr; }
    PermissionQuestions* permissions() { return permissions_ ? &*permissions_ : nullptr; }

    // The page asks whether to leave it: its question, and the close journey told of it.
    // `settle` gives the engine the answer; false when the page stays unasked (a question is
    // open already, or the window has none).
    bool page_asks_to_leave(std::function<void(bool leave)> settle);

  private:
    std::optional<LeaveQuestion> leave_;
    std::optional<CloseJourney> close_;
    std::optional<PageRecovery> recovery_;
    std::optional<DownloadGroups> downloads_;
    std::optional<PermissionQuestions> permissions_;
};

// A window's journeys with the presenters they drive, owned together for as long as the window
// is open: the backend reaches the journeys from when they are made until this goes, and the
// journeys go before their presenters.
class AttachedJourneys {
  public:
    AttachedJourneys(const WindowChrome& chrome, std::unique_ptr<WindowPresenters> presenters);
    ~AttachedJourneys();
    AttachedJourneys(const AttachedJourneys&) = delete;
    AttachedJourneys& operator=(const AttachedJourneys&) = delete;

    WindowJourneys& journeys() { return *journeys_; }

  private:
    std::unique_ptr<WindowPresenters> presenters_;
    std::optional<WindowJourneys> journeys_;
};

} // namespace weft::chrome
