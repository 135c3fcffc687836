/*
 * Settles a site's permission request from a remembered answer or by asking the user, one question
 * at a time. question_ holds the open question's handle and asking_ the callback waiting on it.
 */
#include "permission_questions.hpp"

#include "questions.hpp"

#include <utility>

namespace weft::chrome {

PermissionQuestions::~PermissionQuestions() {
    if (question_) presenter_.withdraw(std::exchange(question_, 0));
    // Taking asking_ out as it is called means the waiting callback runs once at most, and a
    // request still open is denied.
    if (auto answer = std::exchange(asking_, nullptr)) answer(false);
}

void PermissionQuestions::request(std::optional<SitePermission> permission,
                                  const std::string& origin, bool may_ask,
                                  std::function<void(bool allow)> answer) {
    if (!permission || origin.empty() || origin == "null" || !may_ask) return answer(false);
    // A second request during an open question is denied without being remembered.
    if (question_) return answer(false);
    if (PermissionAnswers* answers = answers_ ? answers_() : nullptr)
        if (auto known = answers->answer(origin, *permission)) return answer(*known);
    asking_ = std::move(answer);
    question_ =
        presenter_.ask(permission_question(origin, *permission),
                       [this, origin, kind = *permission](QuestionAnswer given) {
                           // Cleared before the callback runs, so that the callback can make a new
                           // request.
                           question_ = 0;
                           bool allowed = given == QuestionAnswer::allow;
                           // A dismissal denies this request but is not stored, so the site can
                           // ask again.
                           if (given != QuestionAnswer::dismissed)
                               if (PermissionAnswers* answers = answers_ ? answers_() : nullptr)
                                   (void)answers->remember(origin, kind, allowed);
                           if (auto answer = std::exchange(asking_, nullptr)) answer(allowed);
                       });
}

} // namespace weft::chrome
