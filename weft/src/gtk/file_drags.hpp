#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// The shell takes the drags of local files onto the web view of `window`, and only those: every
// other drag (the page's own, text, HTML or links from other programs, drags out of the page)
// reaches the web view as in a window without the shell. A drag that offers local files ("file:"
// URIs of a text/uri-list, with other data or not) is the shell's: while the window's page
// listens for the drop, it is accepted as a copy and reported through the window's reports
// (enter with the absolute paths, over, drop with the paths, leave); otherwise it shows that it
// cannot be dropped and is refused. The web view never sees such a drag.
void take_file_drags(GtkWidget* window, WebKitWebView* view);

} // namespace weft::gtk
