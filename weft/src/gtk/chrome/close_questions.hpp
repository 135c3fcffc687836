#pragma once

#include "weft/chrome_presenter.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// What the core's close journey (core/chrome/close_journey.hpp) needs of a window made with
// make_page_frame: its page's try-close, its downloads, its page's question and its close. It
// keeps only a weak pointer to the window, whose destruction makes each a no-op.
std::unique_ptr<ClosingWindow> closing_window(GtkWidget* window);

// Reports a user's close request of the window, and its page's answers, to the window's close
// journey (window_journeys.hpp): the request goes on to the window's other delete-event
// handlers only once the journey lets it. Connect it before the window's other delete-event
// handlers.
void ask_before_closing(GtkWidget* window);

// Per web view: the page's question about leaving it (a beforeunload handler that asks), on a
// reload or a navigation as on a close, asked in the program's own words by the window's
// journeys.
void ask_before_leaving(WebKitWebView* view);

} // namespace weft::gtk
