#pragma once

#include <string>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// Pages that stand in for a page that cannot be shown. Each holds only static markup: no
// script, and its one button is a plain link to the address, so nothing in it calls native
// code. It is shown in place of `address` and so runs in that address's origin, which the
// bridge treats as any other page of it.

// The web process ended again soon after a reload; `reason` says how.
void show_crash_page(WebKitWebView* view, const std::string& address, const std::string& reason);

// The main frame could not load `address`; `retry_in_seconds` > 0 says when it is retried.
void show_load_failed_page(WebKitWebView* view, const std::string& address,
                           const std::string& reason, int retry_in_seconds);

// The server's certificate is not trusted. The page offers no way past it.
void show_certificate_page(WebKitWebView* view, const std::string& address);

} // namespace weft::gtk
