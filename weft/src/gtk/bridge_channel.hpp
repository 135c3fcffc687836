#pragma once

#include "weft/page_bridge.hpp"

#include <functional>
#include <webkit2/webkit2.h>

namespace weft::gtk {

using BridgeMessageSink = std::function<void(BridgeMessage, BridgeResponder)>;

// The window's end of the page calls that Weft's web-process extension carries
// (web_process/bridge_channel.cpp): every web view of `context` that carry_page_calls was called
// for hands each call message to `sink`, as bytes, with the label of its window, and sends the
// answer back as the message's reply.
void register_bridge_channel(WebKitWebContext* context, BridgeMessageSink sink);

// Main thread: `view` (of a context given to register_bridge_channel) takes its pages' calls.
void carry_page_calls(WebKitWebView* view);

} // namespace weft::gtk
