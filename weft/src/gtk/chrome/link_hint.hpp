#pragma once

#include <gtk/gtk.h>

namespace weft::gtk {

// Shows, at the bottom left of the page of `window` (a window made with make_page_frame), the
// address of the link under the pointer, or else of the link that has the keyboard focus, as
// the web-process extension reports it. Long addresses lose their middle; the hint moves to
// the right while the pointer is near its place, and hides when no link is pointed at or
// focused, when the pointer leaves the page and when the page changes.
void show_link_hints(GtkWidget* window);

} // namespace weft::gtk
