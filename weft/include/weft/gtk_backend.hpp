#pragma once

#include "weft/backend.hpp"
#include "weft/proxy.hpp"

#include <memory>
#include <string>

namespace weft {

// The GTK 3 + WebKitGTK 4.1 backend, from the `weft` library: what a program passes to
// Builder::backend().
std::unique_ptr<Backend> make_gtk_backend();

// The backend's one proxy query: asks the desktop's proxy settings which proxies the web view
// would use for `url`. From any thread, with or without a running event loop (before the
// application runs, for instance); answers on the calling thread once the settings have been
// read, so a program asks from a worker, never from the main thread.
ProxyAnswer lookup_desktop_proxy(const std::string& url);

// Sets up the desktop's proxy resolver on the calling thread, which must be the main thread,
// before any other thread looks up a proxy: GIO's modules and the desktop's settings are then
// loaded before GTK starts and never beside it. Reads settings only; asks nothing of the network.
void prepare_desktop_proxy();

} // namespace weft
