#pragma once

#include <webkit2/webkit2.h>

namespace weft::gtk {

// Shows the notifications of `view`'s pages through the desktop's notification server
// (org.freedesktop.Notifications on the session bus). The call goes to the bus name, so a
// notification made while the bus connection is still being set up is delivered, not dropped.
// The session bus itself is asked for without waiting: notifications made before it answers
// are sent once it does (nothing is shown when there is no bus).
// Clicking a notification's body tells the page; a notification that the page or a navigation
// closes is withdrawn from the desktop.
void show_desktop_notifications(WebKitWebView* view);

} // namespace weft::gtk
