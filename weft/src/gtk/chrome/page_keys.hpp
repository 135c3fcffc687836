#pragma once

#include <gtk/gtk.h>

namespace weft::gtk {

// The window's own keys, taken before the page sees them: F5 and Ctrl+R reload, Ctrl+Shift+R
// reloads past the cache, Ctrl+P prints, Ctrl+F opens the find bar, Alt+Left and Alt+Right go
// back and forward in the window's history, as do the mouse's back and forward buttons over the
// page. There are no zoom keys.
void handle_page_keys(GtkWidget* window);

} // namespace weft::gtk
