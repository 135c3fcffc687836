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

// Sets up the desktop's proxy resolver on the calling thread, which must be the main thread,
// before any other thread looks up a proxy: GIO's modules and the desktop's settings are then
// loaded before GTK starts and never beside it. Reads settings only; asks nothing of the network.
void prepare_desktop_proxy();

} // namespace weft
