#pragma once

#include <string>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// Shows the pages that stand in for a page that cannot be shown (core/chrome/error_pages.hpp
// says what they hold), in place of `address` when it is a web address.

// The web process ended again soon after a reload; `reason` says how.
void show_crash_page(WebKitWebView* view, const std::string& address, const std::string& reason);

// The main frame could not load `address`; `retry_in_seconds` > 0 says when it is retried.
void show_load_failed_page(WebKitWebView* view, const std::string& address,
                           const std::string& reason, int retry_in_seconds);

// The server's certificate is not trusted. The page offers no way past it.
void show_certificate_page(WebKitWebView* view, const std::string& address);

} // namespace weft::gtk
