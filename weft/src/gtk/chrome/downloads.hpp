#pragma once

#include "weft/backend.hpp"
#include "weft/chrome_presenter.hpp"
#include "weft/error.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// How a finished download is opened or shown: through the link-opening service, so that the
// same checks apply as to any other URL or file it hands to the desktop.
struct DownloadOpeners {
    std::function<Result<void>(const std::string& file_url, LaunchDone done)> open;
    std::function<Result<void>(const std::filesystem::path& file)> reveal;
};

// Takes over every download of the context's web views: each is written under a temporary name
// in the download folder and renamed to a free, safe name when complete; it shows on the shelf
// under the page. A click or key press lets through one download that it started. A download that
// no gesture started waits for the user's yes; further downloads of a page after its gesture's
// one are one "multiple downloads" request, asked about once for the group and answered per
// origin, with the site's other permissions. Nothing is written while a question is open. What
// is asked and when is the core's (the window's download groups, window_journeys.hpp); a
// download of a view without them is refused.
void handle_downloads(WebKitWebContext* context, DownloadOpeners openers);

// The engine's downloads as the core's download groups (core/chrome/download_groups.hpp) let
// them through or refuse them, for every window's journeys.
PageDownloads& engine_downloads();

// Per web view: notes the user's clicks and key presses and the navigations they start, for
// its window's download groups (window_journeys.hpp); the view's downloads show on the shelf
// of `window` (a window made with make_page_frame).
void watch_downloads(WebKitWebView* view, GtkWidget* window);

// The downloads of `window` that are being written.
unsigned running_downloads(GtkWidget* window);

// Cancels the downloads of `window` that are being written, and removes their partial files.
void cancel_downloads(GtkWidget* window);

} // namespace weft::gtk
