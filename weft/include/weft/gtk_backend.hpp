#pragma once

#include "weft/backend.hpp"

#include <memory>
#include <string>

namespace weft {

// The GTK 3 + WebKitGTK 4.1 backend, from the `weft` library: what a program passes to
// Builder::backend().
std::unique_ptr<Backend> make_gtk_backend();

// Asks the desktop's proxy settings which proxies the web view would use for `url`, as
// Backend::lookup_proxy does, but from any thread and without an event loop: before the
// application runs, for instance. Blocks the calling thread until the settings have been read.
ProxyAnswer lookup_desktop_proxy(const std::string& url);

} // namespace weft
