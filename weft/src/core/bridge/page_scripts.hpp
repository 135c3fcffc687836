#pragma once

#include <string>

namespace weft::bridge {

// Both rely on `window.__WEFT_IPC__`, which the backend's bridge script defines first.

// The link-opening service's handling of clicks on new-window links.
std::string link_click_script();

// The dialog service's alert and confirm. Each keeps the page's own function wherever the
// bridge would refuse the dialog call, so no page is told that the user agreed when nobody
// was asked.
std::string dialog_script();

} // namespace weft::bridge
