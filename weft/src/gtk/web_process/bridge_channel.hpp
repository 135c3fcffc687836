#pragma once

#include <webkit2/webkit-web-extension.h>

namespace weft::gtk {

// Gives the page world of every frame the channel the bridge's page script calls through:
// a function that sends the call, with the frame's origin as the engine has it, to the window
// as a user message and settles the page's promise with the reply.
void offer_bridge_channel(WebKitWebExtension* extension);

} // namespace weft::gtk
