#pragma once

#include "web_context.hpp"
#include "weft/window_entry.hpp"
#include "window_events.hpp"

#include <gtk/gtk.h>

namespace weft::gtk {

struct ChildWindowHost;

// Builds a top-level window with its web view from an entry, with the entry's chrome
// (chrome::chrome_for_entry, attached by attach_chrome), and shows it (unless the entry says it
// starts hidden). The caller owns the window. Windows that its pages open go to `children`;
// what happens to the window goes to `reports` (report_window_events), which also take the
// files dropped on it.
GtkWidget* build_window(const WindowEntry& entry, const WebContext& web, ChildWindowHost* children,
                        WindowReports reports);

} // namespace weft::gtk
