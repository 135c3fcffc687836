#pragma once

#include "weft/definition.hpp"

namespace tevlora {

// The program's compiled-in application definition: identity, the one window `main`, page
// locations, icons, security settings and package information.
weft::Result<weft::AppDefinition> build_app_definition();

} // namespace tevlora
