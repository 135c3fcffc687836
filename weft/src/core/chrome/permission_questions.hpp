#pragma once

#include "permission_answers.hpp"
#include "weft/chrome_presenter.hpp"

#include <functional>
#include <optional>
#include <string>

namespace weft::chrome {

// A window's answers to its sites' requests for notifications, location, camera and
// microphone: the user is asked once per origin and permission, and the answer is kept with the
// site's other permissions (`answers` gives them, or null where nothing is remembered: the
// window asks every time). One question at a time: requests made meanwhile are refused
// unasked. A question that ends without an answer means no and is not remembered.
class PermissionQuestions {
  public:
    PermissionQuestions(ChromePresenter& presenter, std::function<PermissionAnswers*()> answers)
        : presenter_(presenter), answers_(std::move(answers)) {}
    // Takes an open question away; its request is refused.
    ~PermissionQuestions();
    PermissionQuestions(const PermissionQuestions&) = delete;
    PermissionQuestions& operator=(const PermissionQuestions&) = delete;

    // The page of `origin` asks for `permission` (none: a kind that is never granted, such as
    // sharing the screen). `may_ask` is false where the window keeps no answers at all and
    // asks nothing. `answer` tells the engine the decision, once.
    void request(std::optional<SitePermission> permission, const std::string& origin, bool may_ask,
                 std::function<void(bool allow)> answer);

  private:
    ChromePresenter& presenter_;
    std::function<PermissionAnswers*()> answers_;
    ChromePresenter::Handle question_ = 0;
    std::function<void(bool)> asking_; // the open question's request
};

} // namespace weft::chrome
