#pragma once

#include "weft/window_events.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// Where a window's reports go: what happened to it, and that its web view committed a new
// document.
struct WindowReports {
    std::function<void(const WindowEvent&)> event;
    std::function<void()> page_replaced;
};

// Reports what happens to `window` (built by build_window) as typed events: its size and
// position as the window system configures them, activation, the user's close request (the
// window closes at once when its page does not listen for it, otherwise once its page has run
// its listeners or after a second at most), its scale factor and the desktop theme. Nothing is
// reported once the window is being destroyed.
void report_window_events(GtkWidget* window, WindowReports reports);

// Reports `event` of `window` as its own reports would; nothing for a window that reports
// nothing.
void report_window_event(GtkWidget* window, const WindowEvent& event);

// What the page of `window` listens for, as last told; nothing for a window that reports
// nothing.
WindowListening page_listening(GtkWidget* window);

// What the page of `window` (whose events are reported) now listens for; windows that report
// nothing ignore it.
void set_page_listening(GtkWidget* window, WindowListening listening);

} // namespace weft::gtk
