#pragma once

#include <webkit2/webkit-web-extension.h>

namespace weft::gtk {

// Gives the page world of every frame the channel the bridge's page script calls through:
// a function that sends the call, credited to the document it was made for with that
// document's origin as the engine has it, to the window as a user message and settles the
// page's promise with the reply; refuses the call when the frame no longer shows that
// document or its origin is opaque. Cancels every request of a page to the bridge's scheme,
// before its body leaves the web process.
void offer_bridge_channel(WebKitWebExtension* extension);

} // namespace weft::gtk
