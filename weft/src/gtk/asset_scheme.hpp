#pragma once

#include "weft/assets.hpp"

#include <webkit2/webkit2.h>

namespace weft::gtk {

// Serves the embedded asset table on the private origin weft://localhost/ of every web view of
// `context`. The scheme is registered as secure and CORS-enabled, so module scripts with the
// cross-origin attribute load from it.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets);

} // namespace weft::gtk
