#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// A window's content: a vertical box that holds the web view and, built only when first
// needed, bars above it (the origin bar) and below it (the find bar).
GtkWidget* make_page_frame(GtkWidget* window, WebKitWebView* view);

// The web view of a window made with make_page_frame, or null.
WebKitWebView* web_view_of(GtkWidget* window);

// Adds a bar above (at_top) or below the web view.
void add_bar(GtkWidget* window, GtkWidget* bar, bool at_top);

} // namespace weft::gtk
