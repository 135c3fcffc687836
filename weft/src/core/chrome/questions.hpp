#pragma once

#include "permission_answers.hpp"
#include "weft/chrome_presenter.hpp"

#include <string>

namespace weft::chrome {

// A yes-or-no question the window asks the user about what a site or page wants: its window
// title, the question, a line of detail, and the two buttons. The refusing button is the
// default.
using Question = ChromeQuestion;

// The site `origin` asks for `permission` (any but multiple downloads, which
// multiple_downloads_question asks about).
Question permission_question(const std::string& origin, SitePermission permission);

// A download of `name` from `site` that no click or key press started.
Question download_question(const std::string& site, const std::string& name);

// The site `origin` starts more downloads than the user's gestures account for: `count` so far.
Question multiple_downloads_question(const std::string& origin, unsigned count);

// The page's beforeunload handler asks whether to leave it.
Question leave_page_question();

// The window is asked to close while `running` of its downloads are being written.
Question close_downloads_question(unsigned running);

} // namespace weft::chrome
