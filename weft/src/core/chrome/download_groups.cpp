#include "download_groups.hpp"

#include "questions.hpp"

#include <algorithm>
#include <utility>

namespace weft::chrome {

DownloadGroups::~DownloadGroups() {
    if (single_question_) {
        presenter_.withdraw(std::exchange(single_question_, 0));
        page_.refuse_download(std::exchange(single_, 0));
    }
    if (group_question_) presenter_.withdraw(std::exchange(group_question_, 0));
    release(false);
}

void DownloadGroups::decide(Download download, DownloadGestures::Kind kind,
                            const std::string& origin, const std::string& site,
                            const std::string& name) {
    switch (kind) {
    case DownloadGestures::Kind::gesture:
        page_.start_download(download);
        return;
    case DownloadGestures::Kind::further:
        // A group needs the origin that started it: with no frame credited with the gesture,
        // each download is asked about on its own.
        if (!origin.empty())
            join_group(download, origin);
        else
            ask_unprompted(download, site, name);
        return;
    case DownloadGestures::Kind::unprompted:
        ask_unprompted(download, site, name);
        return;
    }
}

bool DownloadGroups::ended(Download download) {
    std::erase(waiting_, download);
    if (!single_question_ || single_ != download) return false;
    presenter_.withdraw(std::exchange(single_question_, 0));
    single_ = 0;
    return true;
}

// A download beyond what a gesture let through, of the group of the frame origin that received
// that gesture: the origin's remembered answer, the group's answer, or a question naming that
// origin that it waits for with the rest of the group. `origin` is that of the page's open
// question for a download that no gesture accounts for.
void DownloadGroups::join_group(Download download, const std::string& origin) {
    if (origin.empty() || origin == "null" || (group_question_ && origin_ != origin)) {
        page_.refuse_download(download);
        return;
    }
    std::optional<bool> known;
    if (PermissionAnswers* answers = answers_ ? answers_() : nullptr)
        known = answers->answer(origin, SitePermission::multiple_downloads);
    if (!known && answer_ && answered_for_ == gestures_.gestures() && answered_origin_ == origin &&
        !group_question_)
        known = answer_;
    if (known) {
        if (*known)
            page_.start_download(download);
        else
            page_.refuse_download(download);
        return;
    }
    waiting_.push_back(download);
    if (group_question_) {
        ++asked_about_;
        presenter_.reword(group_question_, multiple_downloads_question(origin_, asked_about_));
        return;
    }
    // A new group: its question counts its own files only.
    origin_ = origin;
    asked_about_ = 1;
    group_question_ = presenter_.ask(multiple_downloads_question(origin_, asked_about_),
                                     [this](QuestionAnswer answer) { group_answered(answer); });
}

void DownloadGroups::group_answered(QuestionAnswer answer) {
    group_question_ = 0;
    bool allowed = answer == QuestionAnswer::allow;
    // Unanswered, the question means no for the rest of the group, and is not remembered.
    if (answer != QuestionAnswer::dismissed)
        if (PermissionAnswers* answers = answers_ ? answers_() : nullptr)
            (void)answers->remember(origin_, SitePermission::multiple_downloads, allowed);
    answer_ = allowed;
    answered_for_ = gestures_.gestures();
    answered_origin_ = origin_;
    release(allowed);
}

// Lets the waiting downloads go on, or refuses them.
void DownloadGroups::release(bool allowed) {
    auto held = std::exchange(waiting_, {});
    for (Download download : held) {
        if (allowed)
            page_.start_download(download);
        else
            page_.refuse_download(download);
    }
}

void DownloadGroups::ask_unprompted(Download download, const std::string& site,
                                    const std::string& name) {
    // While the page's group question is open, a download of its own joins the group.
    if (group_question_) {
        join_group(download, origin_);
        return;
    }
    if (single_question_) {
        page_.refuse_download(download);
        return;
    }
    single_ = download;
    single_question_ = presenter_.ask(download_question(site, name), [this](QuestionAnswer answer) {
        single_question_ = 0;
        Download asked = std::exchange(single_, 0);
        if (answer == QuestionAnswer::allow)
            page_.start_download(asked);
        else
            page_.refuse_download(asked);
    });
}

} // namespace weft::chrome
