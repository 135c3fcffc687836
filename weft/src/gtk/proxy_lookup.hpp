#pragma once

#include "weft/proxy.hpp"

#include <string>

namespace weft::gtk {

// Asks GIO's default proxy resolver, the one WebKitGTK's network process uses, which proxies
// to use for `url`. Main thread; returns at once, and `done` runs once on the main thread.
void lookup_system_proxy(const std::string& url, ProxyLookupDone done);

// The same question from any thread, answered on the calling thread, which waits for it.
ProxyAnswer lookup_system_proxy_now(const std::string& url);

} // namespace weft::gtk
