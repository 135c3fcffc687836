#pragma once

#include "core/pages/origin.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace weft::gtk {

// Shows a slim bar above the page of `window` whenever the page's origin is not `home`: it
// gives the origin, with its host in bold, and a button that loads `home_address`. With no
// home (a window a page opened) the bar always shows the origin and has no button. The bar is
// built the first time it is needed; the window's title is left alone.
void show_origin_when_away(GtkWidget* window, std::optional<Origin> home,
                           const std::string& home_address);

} // namespace weft::gtk
