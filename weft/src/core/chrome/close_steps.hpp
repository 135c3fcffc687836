#pragma once

#include <chrono>

namespace weft {

// How long a window whose page listens for close requests waits at most, after telling it, for
// the page to run its listeners before it closes.
inline constexpr std::chrono::milliseconds close_request_grace{1000};

// The steps of closing a window at the user's request. First the page may ask whether to leave
// (its beforeunload handler, run by the engine); then, while downloads of the window run, the
// user is asked whether to cancel them; then the window closes. Nothing here lets a page keep
// the window open: a close request made while one is being handled closes at once, a page that
// does not answer in time has had its chance, and a page whose question was answered is not
// asked again until a new document replaces it.
class CloseSteps {
  public:
    enum class Step {
        wait,          // nothing to do now: a question is open, or the window stays
        ask_page,      // let the page run its handler; it agrees, asks, or stays silent
        ask_downloads, // ask whether the running downloads may be cancelled
        close,         // close the window now, cancelling its downloads
    };

    // The user asked to close the window while `downloads` of its downloads run.
    Step close_requested(int downloads);
    // The page is asking the user whether to leave.
    void page_asking();
    // The page lets the window close: it had nothing to ask, or the user chose to leave.
    Step page_agreed(int downloads);
    // The user chose to stay on the page.
    Step page_kept();
    // The page neither agreed nor asked in time.
    Step page_silent(int downloads);
    // The user's answer to the downloads question: cancel them and close, or keep both.
    Step downloads_answered(bool cancel);
    // A new document replaced the page: it may ask once more.
    void page_replaced() { page_answered_ = false; }

    bool closing() const { return state_ == State::closing; }

  private:
    enum class State { idle, page, page_asking, downloads, closing };
    Step after_page(int downloads);

    State state_ = State::idle;
    bool page_answered_ = false;
};

} // namespace weft
