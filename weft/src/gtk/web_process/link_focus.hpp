#pragma once

#include <webkit2/webkit-web-extension.h>

namespace weft::gtk {

// Tells the window which link of its page has the keyboard focus (link_focus_message), heard
// in a script world of its own in every frame, so that the window can show where it leads.
void report_link_focus(WebKitWebExtension* extension);

} // namespace weft::gtk
