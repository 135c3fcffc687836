#pragma once

#include "child_windows.hpp"
#include "core/chrome/window_chrome.hpp"

#include <gtk/gtk.h>

namespace weft::gtk {

// Attaches to `window` (a window made with make_page_frame) exactly the pieces of chrome that
// `chrome` names, and nothing else. Windows that its pages open go to `children` and get the
// chrome of such windows (chrome::chrome_for_child). A window's own reports of what happens to
// it (report_window_events) come after: a close request reaches them once nothing needs asking.
// The core's journeys of the window are attached to its presenters (window_journeys.hpp) once
// the window is made; the pieces find them from then on.
void attach_chrome(GtkWidget* window, const chrome::WindowChrome& chrome,
                   ChildWindowHost* children);

} // namespace weft::gtk
