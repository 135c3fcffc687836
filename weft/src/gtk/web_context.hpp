#pragma once

#include "weft/assets.hpp"

#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// The engine state shared by every web view of the application: one web context whose cookies
// and storage persist in the identifier's XDG data and cache folders, and one user content
// manager that carries the services' page scripts. The context serves `assets` on the private
// origin.
struct WebContext {
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;

    static WebContext create(const std::string& identifier,
                             const std::vector<std::string>& page_scripts,
                             const AssetTable& assets);
};

} // namespace weft::gtk
