#pragma once

#include "close_steps.hpp"
#include "weft/chrome_presenter.hpp"

#include <chrono>
#include <functional>

namespace weft::chrome {

// The page's question about leaving it (its beforeunload handler asks), on a close as on a
// reload or a navigation: one at a time, in the program's words.
class LeaveQuestion {
  public:
    explicit LeaveQuestion(ChromePresenter& presenter) : presenter_(presenter) {}
    ~LeaveQuestion();
    LeaveQuestion(const LeaveQuestion&) = delete;
    LeaveQuestion& operator=(const LeaveQuestion&) = delete;

    // The page asks whether to leave; `settle` gives the engine the answer (true: leave), once.
    // `kept` runs when the user chose to stay. A question while one is open stays on the page:
    // it is settled at once, and false returned.
    bool page_asks(std::function<void(bool leave)> settle, std::function<void()> kept);
    // Answers an open question with "leave" and takes it away: the window closes.
    void leave();
    bool open() const { return question_ != 0; }

  private:
    ChromePresenter& presenter_;
    ChromePresenter::Handle question_ = 0;
    std::function<void(bool)> settle_;
};

// Closing a window at the user's request: the steps of CloseSteps carried out, with the page's
// time to answer and the question about the running downloads.
class CloseJourney {
  public:
    // How long the page has to agree or to ask before the window closes without it.
    static constexpr std::chrono::milliseconds page_answer_time{10000};

    CloseJourney(ChromePresenter& presenter, ClosingWindow& window)
        : presenter_(presenter), window_(window) {}
    ~CloseJourney();
    CloseJourney(const CloseJourney&) = delete;
    CloseJourney& operator=(const CloseJourney&) = delete;

    // The user asked to close the window. True: the close goes ahead now, the way cleared
    // (downloads cancelled, the page's question answered); false: it waits for the steps.
    bool close_requested();
    // The page's reports, from the engine.
    void page_asking();
    void page_agreed() { perform(steps_.page_agreed(running())); }
    void page_kept() { perform(steps_.page_kept()); }
    void page_replaced() { steps_.page_replaced(); }

  private:
    int running() { return int(window_.running_downloads()); }
    void perform(CloseSteps::Step step);
    void ask_about_downloads();
    void clear_the_way();
    void stop_timer();
    void drop_question();

    ChromePresenter& presenter_;
    ClosingWindow& window_;
    CloseSteps steps_;
    ChromePresenter::Handle timer_ = 0;
    ChromePresenter::Handle question_ = 0;
};

} // namespace weft::chrome
