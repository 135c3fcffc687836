#pragma once

#include <webkit2/webkit2.h>

namespace weft::gtk {

// Takes over the print requests of `view` (window.print(), from any frame): each opens the
// GTK print dialog without blocking, one dialog at a time. Requests while a dialog is open are
// dropped, and so are requests that follow a closed dialog within a short quiet period, so a
// page that prints in a loop gets one dialog and the window can always be closed.
void handle_print_requests(WebKitWebView* view);

// The user asked to print the page: opens the same dialog, unless one is already open. A page's
// burst does not hold the user's own request back.
void print_page(WebKitWebView* view);

} // namespace weft::gtk
