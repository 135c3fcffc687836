/*
 * Carries out the closing of a window and the page's question about leaving. CloseJourney performs
 * the step CloseSteps names, then feeds the outcome (the page's report, its silence, the answer
 * about downloads) back in for the next step. Handles of questions and timers are 0 when there is
 * none, and are set to 0 before the presenter is told to drop them.
 */
#include "close_journey.hpp"

#include "questions.hpp"

#include <utility>

namespace weft::chrome {

LeaveQuestion::~LeaveQuestion() {
    if (question_) presenter_.withdraw(std::exchange(question_, 0));
    // A question still open is settled as "stay", so the engine is not left without an answer.
    if (auto settle = std::exchange(settle_, nullptr)) settle(false);
}

bool LeaveQuestion::page_asks(std::function<void(bool leave)> settle, std::function<void()> kept) {
    if (question_) {
        settle(false);
        return false;
    }
    settle_ = std::move(settle);
    question_ = presenter_.ask(leave_page_question(),
                               [this, kept = std::move(kept)](QuestionAnswer answer) {
                                   question_ = 0;
                                   bool leave = answer == QuestionAnswer::allow;
                                   // Emptying settle_ before the call means the engine gets one
                                   // answer, even if the call leads back into this object.
                                   if (auto settle = std::exchange(settle_, nullptr)) settle(leave);
                                   // Leaving, the engine goes on with the close and reports it.
                                   if (!leave && kept) kept();
                               });
    return true;
}

void LeaveQuestion::leave() {
    if (!question_) return;
    presenter_.withdraw(std::exchange(question_, 0));
    if (auto settle = std::exchange(settle_, nullptr)) settle(true);
}

CloseJourney::~CloseJourney() {
    stop_timer();
    drop_question();
}

bool CloseJourney::close_requested() {
    CloseSteps::Step step = steps_.close_requested(running());
    // Here the caller goes ahead with the close, so close_window() is not called as it is in
    // perform().
    if (step == CloseSteps::Step::close) {
        clear_the_way();
        return true;
    }
    perform(step);
    return false;
}

void CloseJourney::page_asking() {
    steps_.page_asking();
    stop_timer();
}

void CloseJourney::perform(CloseSteps::Step step) {
    switch (step) {
    case CloseSteps::Step::wait:
        return;
    case CloseSteps::Step::ask_page:
        stop_timer();
        // Started first: the page may agree before the request returns.
        timer_ = presenter_.start_timer(page_answer_time, [this] {
            // The timer has fired, so its handle is forgotten first; otherwise the next step would
            // try to stop it.
            timer_ = 0;
            perform(steps_.page_silent(running()));
        });
        // A request that could not be made counts as a silent page at once, without waiting out
        // the 10 seconds.
        if (!window_.ask_page_to_close()) {
            stop_timer();
            perform(steps_.page_silent(running()));
        }
        return;
    case CloseSteps::Step::ask_downloads:
        stop_timer();
        ask_about_downloads();
        return;
    case CloseSteps::Step::close:
        clear_the_way();
        window_.close_window();
        return;
    }
}

void CloseJourney::ask_about_downloads() {
    drop_question();
    question_ = presenter_.ask(
        close_downloads_question(window_.running_downloads()), [this](QuestionAnswer answer) {
            question_ = 0;
            perform(steps_.downloads_answered(answer == QuestionAnswer::allow));
        });
}

// Clears what stands in the way of the close: open questions (the page's counts as left), the
// page's time to answer, and the running downloads.
void CloseJourney::clear_the_way() {
    stop_timer();
    drop_question();
    window_.leave_page();
    window_.cancel_downloads();
}

void CloseJourney::stop_timer() {
    if (timer_) presenter_.stop_timer(std::exchange(timer_, 0));
}

void CloseJourney::drop_question() {
    if (question_) presenter_.withdraw(std::exchange(question_, 0));
}

} // namespace weft::chrome
