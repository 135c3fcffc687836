#pragma once

#include <string>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// Keeps a web view's page on the screen when things go wrong:
// - when its web process ends, the page is reloaded at once; when it ends again within a
//   minute, an error page with a reload button is shown instead;
// - when the main frame cannot load a web address, an error page with the address, the reason
//   and a retry button is shown, and the load is retried after a back-off (2 s doubling to
//   60 s) and as soon as the network monitor reports the network back;
// - a certificate the engine does not trust gets a page of its own, with no way past it.
// `home` is loaded when the view has no address of its own to reload.
void recover_page_failures(WebKitWebView* view, const std::string& home);

// The user asked for the page again: a page that failed to load is retried at once, any other
// is reloaded (past the cache when `bypass_cache`).
void reload_page(WebKitWebView* view, bool bypass_cache);

} // namespace weft::gtk
