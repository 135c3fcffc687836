#pragma once

#include "weft/backend.hpp"

#include <memory>

namespace weft {

// The GTK 3 + WebKitGTK 4.1 backend, from the `weft` library: what a program passes to
// Builder::backend().
std::unique_ptr<Backend> make_gtk_backend();

} // namespace weft
