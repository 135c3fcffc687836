#pragma once

// What the window and its web-process extension agree on outside the messages themselves.

namespace weft::gtk {

// The initialization user data the window gives the extension: the protocol's version, a
// string. An extension of another build does nothing rather than speak another protocol.
inline constexpr const char* web_process_protocol = "weft-web-process-1";

// The module's file name, in the web-process extension folder.
inline constexpr const char* web_process_module = "weft-web-process-extension.so";

} // namespace weft::gtk
