#pragma once

#include "weft/page_bridge.hpp"

#include <functional>
#include <webkit2/webkit2.h>

namespace weft::gtk {

using BridgeRequestSink = std::function<void(BridgeRequest, BridgeResponder)>;

// Registers the bridge's transport, the scheme "ipc": every request to it goes to `sink` with
// what the engine sets, never what the page claims: the headers (the engine writes Origin) and
// the window of the web view that sent it. The body is read only when the sink asks, without
// blocking the main loop. The scheme serves nothing else.
void register_ipc_scheme(WebKitWebContext* context, BridgeRequestSink sink);

// Whether `uri` is an address of the bridge's transport, which no web view navigates to.
bool is_ipc_address(const char* uri);

} // namespace weft::gtk
