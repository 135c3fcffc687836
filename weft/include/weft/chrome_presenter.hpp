#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace weft {

class PermissionAnswers;
namespace chrome {
class WindowJourneys;
} // namespace chrome

// What a backend shows and does for the chrome of one window. The core decides every step of
// the chrome's journeys (what to ask, when, how long to wait, what to show) and drives the
// window through these interfaces; a backend carries each call out and reports what the user
// and the engine did. All calls and reports are on the main thread.

// A yes-or-no question about what a site or page wants: its window title, the question, a line
// of detail, and the two buttons. The refusing button is the default.
struct ChromeQuestion {
    std::string title;
    std::string message;
    std::string detail;
    std::string refuse;
    std::string allow;

    bool operator==(const ChromeQuestion&) const = default;
};

// How a question ended: by one of its buttons, or by any other means (its window closed, the
// user dismissed it).
enum class QuestionAnswer { allow, refuse, dismissed };

// Questions and timers: what every piece of chrome needs of its window.
class ChromePresenter {
  public:
    using Handle = std::uint64_t; // never 0

    virtual ~ChromePresenter() = default;

    // Puts up `question` over the window and returns at once. `answered` runs once, when the
    // question ends, unless it is withdrawn first.
    virtual Handle ask(const ChromeQuestion& question,
                       std::function<void(QuestionAnswer)> answered) = 0;
    // Changes the words of an open question.
    virtual void reword(Handle question, const ChromeQuestion& words) = 0;
    // Takes an open question away without an answer; an unknown handle is no error.
    virtual void withdraw(Handle question) = 0;

    // Runs `fired` once after `delay`, unless stopped first.
    virtual Handle start_timer(std::chrono::milliseconds delay, std::function<void()> fired) = 0;
    // Stops a timer that has not fired; an unknown handle is no error.
    virtual void stop_timer(Handle timer) = 0;
};

// The window whose close the core steps through (CloseSteps): what it must do for the steps.
class ClosingWindow {
  public:
    virtual ~ClosingWindow() = default;

    // Lets the page run its beforeunload handler. The page's answer comes back as
    // page_agreed (nothing to ask, or the user chose to leave), page_asking and page_kept.
    // False when there is no page to ask.
    virtual bool ask_page_to_close() = 0;
    // The window's downloads that are being written.
    virtual unsigned running_downloads() = 0;
    // Cancels them, and removes their partial files.
    virtual void cancel_downloads() = 0;
    // Answers the page's open question about leaving, if any, with "leave".
    virtual void leave_page() = 0;
    // Closes the window; the request comes round once more, and passes.
    virtual void close_window() = 0;
};

// A page that the core keeps on the screen when its web process ends or its load fails.
class RecoveringPage {
  public:
    virtual ~RecoveringPage() = default;

    // The address the view shows, or "" for none (nothing loaded, or about:blank).
    virtual std::string address() = 0;
    virtual void load(const std::string& address) = 0;
    // Reloads the page as it is, past the cache when `bypass_cache`.
    virtual void reload(bool bypass_cache) = 0;

    // Pages of the program's own, shown in place of `address` (whose commit is reported as
    // any other, through PageRecovery::committed).
    virtual void show_crash_page(const std::string& address, const std::string& reason) = 0;
    virtual void show_load_failed_page(const std::string& address, const std::string& reason,
                                       int retry_in_seconds) = 0;
    virtual void show_certificate_page(const std::string& address) = 0;

    // Starts reporting the network's comings and goings (PageRecovery::network_changed), if it
    // does not already; asked only once a load has failed.
    virtual void watch_network() = 0;
};

// A page's downloads as the core lets them through, holds them, or refuses them.
class PageDownloads {
  public:
    using Download = std::uint64_t; // the backend's own key for one download

    virtual ~PageDownloads() = default;

    // Lets the download be written (under a free, safe name in the download folder).
    virtual void start_download(Download download) = 0;
    // Refuses it: nothing is written.
    virtual void refuse_download(Download download) = 0;
};

// The presenters of one window's chrome, which the backend makes for a window it made
// (Backend::window_presenters). The core keeps them with the window's journeys, its drivers of
// the window's chrome, until the window closes or the event loop ends.
class WindowPresenters {
  public:
    virtual ~WindowPresenters() = default;

    virtual ChromePresenter& presenter() = 0;
    virtual ClosingWindow& closing() = 0;
    virtual RecoveringPage& page() = 0;
    virtual PageDownloads& downloads() = 0;
    // The site answers that the window's downloads and permission questions keep, or null for
    // none (a private window, or a window that is gone).
    virtual PermissionAnswers* answers() = 0;
    // The core's journeys of the window, to which the backend reports from now on what the user
    // and the engine do; null when the core lets them go, after which nothing reaches them.
    virtual void reach(chrome::WindowJourneys* journeys) = 0;
};

} // namespace weft
