#pragma once

#include "weft/assets.hpp"

#include <webkit2/webkit2.h>

namespace weft::gtk {

// Serves the embedded asset table on the private origin weft://localhost/ of every web view of
// `context`, to requests of its own pages and of the program only. The scheme is registered as
// display-isolated, so pages of other schemes cannot reach it, and as secure and CORS-enabled, so
// module scripts with the cross-origin attribute load from it.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets);

} // namespace weft::gtk
