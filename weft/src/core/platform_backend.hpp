#pragma once

#include "weft/backend.hpp"

#include <memory>

namespace weft {

// The backend of the platform this library was built for.
std::unique_ptr<Backend> make_platform_backend();

} // namespace weft
