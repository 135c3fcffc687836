#pragma once

#include "weft/assets.hpp"
#include "weft/permissions.hpp"
#include "weft/semver.hpp"
#include "weft/window_entry.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace weft {

// Package information, reachable through the app handle.
struct AppIdentity {
    std::string name;
    Version version;
    std::string authors;
    std::string description;
};

// Pixels of a window icon, 8-bit RGBA, rows top to bottom.
struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The fixed description of an application from which the shell builds it: only what the shell
// reads. Pages on the private origin are served as stored, with no content-security policy.
struct AppDefinition {
    std::string identifier; // names the data folders and the program to the desktop
    std::vector<WindowEntry> windows;
    AppIdentity identity;
    Icon default_window_icon;
    AssetTable assets;             // served on the private origin
    PagePermissionSet permissions; // what pages may call through the bridge

    // The first entry whose label is exactly `label`, or null.
    WindowEntry* find_window(std::string_view label);
    const WindowEntry* find_window(std::string_view label) const;
};

} // namespace weft
