#pragma once

#include "weft/window_entry.hpp"

#include <gtk/gtk.h>

namespace weft::gtk {

// Gives `window` the sizes of `entry` (its size, smallest and largest size), each within the
// work area of the monitor the window is on (fit_window): first the monitor it will appear on,
// then again whenever it moves to another monitor, its scale factor changes or the monitors
// change. Call before the window is shown.
void fit_to_monitor(GtkWidget* window, const WindowEntry& entry);

} // namespace weft::gtk
