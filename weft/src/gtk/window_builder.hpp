#pragma once

#include "web_context.hpp"
#include "weft/window_entry.hpp"

#include <gtk/gtk.h>

namespace weft::gtk {

// Builds a top-level window with its web view from an entry and shows it (unless the entry
// says it starts hidden). The caller owns the window.
GtkWidget* build_window(const WindowEntry& entry, const WebContext& web);

} // namespace weft::gtk
