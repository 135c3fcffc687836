#pragma once

#include <gtk/gtk.h>
#include <string>

namespace weft::gtk {

// Brings a shown top-level window to the front and asks the window system to give it the
// focus, on behalf of a later start: with that start's startup-notification id or activation
// token when it sent one (which also ends its launch feedback), else with the X server's
// current time on X11, so that the window manager takes it for a fresh request. Main thread.
void present_for_another_start(GtkWindow* window, const std::string& startup_id);

// The startup-notification id or activation token this process was launched with, for the
// instance it hands over to; "" when it has none. Read before the display is opened: GDK takes
// it out of the environment.
std::string own_startup_id();

} // namespace weft::gtk
