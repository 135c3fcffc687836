#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// A window's content: a vertical box that holds the web view and, built only when first
// needed, bars above it (the origin bar) and below it (the find bar). The web view is the main
// child of an overlay, on which widgets can float over the page (the link hint).
GtkWidget* make_page_frame(GtkWidget* window, WebKitWebView* view);

// The web view of a window made with make_page_frame, or null.
WebKitWebView* web_view_of(GtkWidget* window);

// Adds a bar above (at_top) or below the web view.
void add_bar(GtkWidget* window, GtkWidget* bar, bool at_top);

// Floats `widget` over the page of `window`, where its alignment puts it. Pointer input goes
// through it to the page.
void add_over_page(GtkWidget* window, GtkWidget* widget);

} // namespace weft::gtk
