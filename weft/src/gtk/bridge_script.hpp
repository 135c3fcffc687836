#pragma once

#include <string>

namespace weft::gtk {

// The page side of the command bridge, injected before every other page script: it puts
// `window.__WEFT_INVOKE__(cmd, args = {}, options)` and `window.__WEFT_IPC__` (invoke, callbacks
// for events, and the synchronous permission question that the dialog script asks) on every
// page's global object. Calls travel as POST requests to ipc://localhost/<command>; raw bytes
// (ArrayBuffer, typed arrays) go as they are, anything else as JSON.
std::string bridge_script();

} // namespace weft::gtk
