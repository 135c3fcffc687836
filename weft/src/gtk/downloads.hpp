#pragma once

#include "weft/error.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// How a finished download is opened or shown: through the link-opening service, so that the
// same checks apply as to any other URL or file it hands to the desktop.
struct DownloadOpeners {
    std::function<Result<void>(const std::string& file_url)> open;
    std::function<Result<void>(const std::filesystem::path& file)> reveal;
};

// Takes over every download of the context's web views: each is written under a temporary name
// in the download folder and renamed to a free, safe name when complete; its progress shows in
// a bar under the page; a download that no click started waits for the user's yes.
void handle_downloads(WebKitWebContext* context, DownloadOpeners openers);

// Per web view: notes the navigations that a click started; the view's downloads show in a bar
// under the page of `window` (a window made with make_page_frame).
void watch_downloads(WebKitWebView* view, GtkWidget* window);

} // namespace weft::gtk
