#pragma once

#include "weft/page_bridge.hpp"

#include <functional>
#include <webkit2/webkit2.h>

namespace weft::gtk {

using PageCallSink = std::function<void(PageCall, PageReply)>;

// Registers the bridge's transport, the scheme "ipc": a page's POST to
// ipc://localhost/<command> becomes one page call. The caller is taken from what the engine
// sets, never from the page: the request's Origin header gives the origin, and the web view
// that made the request gives the window and web-view labels. The scheme serves nothing else.
void register_ipc_scheme(WebKitWebContext* context, PageCallSink sink);

// The label of the window that holds `view`, or "".
std::string label_of_view(WebKitWebView* view);

} // namespace weft::gtk
