#pragma once

#include <cstddef>

// What the window and its web-process extension agree on besides the core's messages (the
// bridge's calls and autofill's reports).

namespace weft::gtk {

// The initialization user data the window gives the extension: the protocol's version, a
// string. An extension of another build does nothing rather than speak another protocol.
inline constexpr const char* web_process_protocol = "weft-web-process-1";

// The module's file name, in the web-process extension folder.
inline constexpr const char* web_process_module = "weft-web-process-extension.so";

// The user message that tells the window of the link that got the keyboard focus: its address
// as a string, "" when a link lost it. Longer addresses are not sent.
inline constexpr const char* link_focus_message = "weft-link-focus";
inline constexpr std::size_t max_link_focus_bytes = 64 * 1024;

} // namespace weft::gtk
