#pragma once

#include "core/chrome/window_journeys.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// Attaches to a window (made with make_page_frame) whose page is `view` the core's journeys
// that `chrome` names, with their presenters on GTK: questions and timers, the closing window,
// the recovering page and the engine's downloads. The pieces that report to the journeys come
// after it.
void attach_journeys(GtkWidget* window, WebKitWebView* view, const chrome::WindowChrome& chrome);

// The journeys of the window whose page is `view`, or null for a view without them.
chrome::WindowJourneys* journeys_of(WebKitWebView* view);

} // namespace weft::gtk
