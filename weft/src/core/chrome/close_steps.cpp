/*
 * Decides the order of a close: the page first, then running downloads, then the window. It
 * carries out nothing itself; the caller reports events and performs the step returned. A report
 * that does not fit the current state changes nothing, so late answers are ignored.
 */
#include "close_steps.hpp"

namespace weft {

CloseSteps::Step CloseSteps::close_requested(int downloads) {
    switch (state_) {
    case State::idle:
        // A page whose question was already answered is not asked again: after the user chose to
        // stay, the next close goes straight to the downloads.
        if (page_answered_) return after_page(downloads);
        state_ = State::page;
        return Step::ask_page;
    case State::page:
    case State::page_asking:
    case State::downloads:
    case State::closing:
        // A second request, or one while a question is open: the user means it.
        break;
    }
    state_ = State::closing;
    return Step::close;
}

void CloseSteps::page_asking() {
    if (state_ == State::page) state_ = State::page_asking;
}

CloseSteps::Step CloseSteps::page_agreed(int downloads) {
    if (state_ != State::page && state_ != State::page_asking) return Step::wait;
    if (state_ == State::page_asking) page_answered_ = true;
    return after_page(downloads);
}

CloseSteps::Step CloseSteps::page_kept() {
    if (state_ != State::page_asking) return Step::wait;
    page_answered_ = true;
    state_ = State::idle;
    return Step::wait;
}

CloseSteps::Step CloseSteps::page_silent(int downloads) {
    // Once the page is asking, the user is deciding, so the page's time limit no longer counts.
    if (state_ != State::page) return Step::wait;
    return after_page(downloads);
}

CloseSteps::Step CloseSteps::downloads_answered(bool cancel) {
    if (state_ != State::downloads) return Step::wait;
    if (!cancel) {
        state_ = State::idle;
        return Step::wait;
    }
    state_ = State::closing;
    return Step::close;
}

CloseSteps::Step CloseSteps::after_page(int downloads) {
    if (downloads > 0) {
        state_ = State::downloads;
        return Step::ask_downloads;
    }
    state_ = State::closing;
    return Step::close;
}

} // namespace weft
