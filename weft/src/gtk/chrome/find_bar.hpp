#pragma once

#include <gtk/gtk.h>

namespace weft::gtk {

// Opens the window's find bar below the page (building it on first use) and puts the keyboard
// focus in its search field. Typing searches the page; Enter and the "next" button go to the
// next match, Shift+Enter and "previous" to the one before; Escape or "close" closes the bar.
void open_find_bar(GtkWidget* window);

} // namespace weft::gtk
