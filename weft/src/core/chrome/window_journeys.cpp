/*
 * Builds the journeys a window's chrome asks for and ties their lifetime to the presenters they
 * drive. A leave question also informs the close journey, where there is one, when it opens and
 * when the page is kept.
 */
#include "window_journeys.hpp"

namespace weft::chrome {

WindowJourneys::WindowJourneys(const WindowChrome& chrome, WindowPresenters& presenters) {
    // The lambda holds a reference, so the presenters must outlive the journeys that keep it.
    auto answers = [&presenters] { return presenters.answers(); };
    if (chrome.leave_question) leave_.emplace(presenters.presenter());
    if (chrome.close_questions) close_.emplace(presenters.presenter(), presenters.closing());
    if (chrome.recovery)
        recovery_.emplace(presenters.presenter(), presenters.page(), chrome.home_address);
    if (chrome.downloads)
        downloads_.emplace(presenters.presenter(), presenters.downloads(), answers);
    if (chrome.site_permissions) permissions_.emplace(presenters.presenter(), answers);
}

bool WindowJourneys::page_asks_to_leave(std::function<void(bool leave)> settle) {
    if (!leave_) {
        settle(false); // a window without the question keeps its page
        return false;
    }
    bool asked = leave_->page_asks(std::move(settle), [this] {
        if (close_) close_->page_kept();
    });
    if (asked && close_) close_->page_asking();
    return asked;
}

AttachedJourneys::AttachedJourneys(const WindowChrome& chrome,
                                   std::unique_ptr<WindowPresenters> presenters)
    : presenters_(std::move(presenters)) {
    journeys_.emplace(chrome, *presenters_);
    presenters_->reach(&*journeys_);
}

AttachedJourneys::~AttachedJourneys() {
    // The presenters lose their pointer before the journeys are destroyed, so they cannot reach
    // through it into journeys being torn down.
    presenters_->reach(nullptr);
    journeys_.reset();
}

} // namespace weft::chrome
