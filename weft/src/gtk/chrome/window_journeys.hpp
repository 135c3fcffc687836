#pragma once

#include "core/chrome/window_journeys.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// Gives `view` the place where the pieces of its chrome find the core's journeys of its window
// (journeys_of), empty until the journeys are attached. First, before the pieces.
void prepare_journeys(WebKitWebView* view);

// The presenters of the chrome of `window` (made with make_page_frame, its view prepared) on
// GTK: questions and timers, the closing window, the recovering page and the engine's
// downloads. Null for a window without them. When the view goes, its questions and timers end
// and nothing reaches the journeys any more.
std::unique_ptr<WindowPresenters> window_presenters(GtkWidget* window);

// A window that a page opened, which the core does not keep: its journeys of `chrome`, on its
// presenters, kept by its view.
void attach_child_journeys(GtkWidget* window, const chrome::WindowChrome& chrome);

// The journeys of the window whose page is `view`, or null while it has none.
chrome::WindowJourneys* journeys_of(WebKitWebView* view);

} // namespace weft::gtk
