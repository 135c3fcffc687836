#pragma once

#include "weft/chrome_presenter.hpp"

#include <memory>
#include <string>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// What the core's page recovery (core/chrome/page_recovery.hpp) needs of a web view: its
// address, loads and reloads, the program's error pages, and GIO's network monitor, asked for
// only once a load has failed.
std::unique_ptr<RecoveringPage> recovering_page(WebKitWebView* view);

// Reports to the window's recovery (window_journeys.hpp) what keeps the view's page from the
// screen: its web process ending, a main frame's failed load, a certificate the engine does not
// trust, each commit, and the view going.
void recover_page_failures(WebKitWebView* view);

// The user asked for the page again: a page that failed to load is retried at once, any other
// is reloaded (past the cache when `bypass_cache`).
void reload_page(WebKitWebView* view, bool bypass_cache);

} // namespace weft::gtk
