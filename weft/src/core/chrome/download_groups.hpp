#pragma once

#include "download_gestures.hpp"
#include "permission_answers.hpp"
#include "weft/chrome_presenter.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace weft::chrome {

// What becomes of one page's downloads once their names are known. A download that a gesture
// let through starts. One that no gesture started waits for the user's yes; while that question
// is open, further such downloads of the page are refused unasked, so that a burst makes one
// question. Further downloads after a gesture's one, until the next gesture, are one "multiple
// downloads" request of the origin that received the gesture: one question for the group names
// that origin and counts the files, nothing is written while it is open, and the answer is kept
// for that origin with its other permissions (when the page has any: `answers` may give null).
class DownloadGroups {
  public:
    using Download = PageDownloads::Download;

    DownloadGroups(ChromePresenter& presenter, PageDownloads& page,
                   std::function<PermissionAnswers*()> answers)
        : presenter_(presenter), page_(page), answers_(std::move(answers)) {}
    // Takes its questions away; the downloads waiting for them are refused.
    ~DownloadGroups();
    DownloadGroups(const DownloadGroups&) = delete;
    DownloadGroups& operator=(const DownloadGroups&) = delete;

    // The page's input and the gestures that account for its downloads.
    InputGestures& input() { return input_; }
    DownloadGestures& gestures() { return gestures_; }

    // A download of the page, counted by gestures() as `kind` against a gesture of `origin`
    // ("" for none), named `name`, from the site `site` (the origin of its response, or "?").
    void decide(Download download, DownloadGestures::Kind kind, const std::string& origin,
                const std::string& site, const std::string& name);
    // The download ended before an answer: it is no longer waited for. True when its own
    // question was open (and is now taken away).
    bool ended(Download download);

  private:
    void join_group(Download download, const std::string& origin);
    void ask_unprompted(Download download, const std::string& site, const std::string& name);
    void group_answered(QuestionAnswer answer);
    void release(bool allowed);

    ChromePresenter& presenter_;
    PageDownloads& page_;
    std::function<PermissionAnswers*()> answers_;
    InputGestures input_;
    DownloadGestures gestures_;

    // The question about one download that no gesture started.
    ChromePresenter::Handle single_question_ = 0;
    Download single_ = 0;

    // The group's question, while it is open.
    ChromePresenter::Handle group_question_ = 0;
    std::string origin_;             // the site the open question names
    std::vector<Download> waiting_;  // while the question is open
    unsigned asked_about_ = 0;       // the group's downloads so far
    std::uint64_t answered_for_ = 0; // the gesture count when the group was answered
    std::optional<bool> answer_;     // that answer, for the rest of the group
    std::string answered_origin_;    // the origin it was given for
};

} // namespace weft::chrome
