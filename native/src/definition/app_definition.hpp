#pragma once

#include "weft/definition.hpp"

namespace tevlora {

// The program's compiled-in application definition as the shell reads it: identity, the one
// window `main`, the default window icon, the embedded pages, the page permission set and the
// package information. What only the build reads is in build_facts.hpp.
weft::Result<weft::AppDefinition> build_app_definition();

} // namespace tevlora
