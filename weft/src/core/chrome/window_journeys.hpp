#pragma once

#include "close_journey.hpp"
#include "download_groups.hpp"
#include "page_recovery.hpp"
#include "permission_questions.hpp"
#include "window_chrome.hpp"

#include <functional>
#include <optional>

namespace weft::chrome {

// What a backend gives the core for one window's chrome: questions and timers, and what the
// journeys need of the window, its page and its downloads. The site answers that the downloads
// and the permission questions keep may be none (a private window).
struct WindowPresenters {
    ChromePresenter& presenter;
    ClosingWindow& closing;
    RecoveringPage& page;
    PageDownloads& downloads;
    std::function<PermissionAnswers*()> answers;
};

// The core's drivers of one window's chrome, attached when the window opens: the journeys that
// its WindowChrome names, and only those. The backend reports to them what the user and the
// engine do; a journey the window does not have is null.
class WindowJourneys {
  public:
    WindowJourneys(const WindowChrome& chrome, const WindowPresenters& presenters);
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

} // namespace weft::chrome
