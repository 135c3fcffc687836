#pragma once

#include <array>
#include <string_view>

namespace tevlora::build_facts {

// What only the build, the packaging and the executable's resources take from the definition;
// the shell reads none of it. The build settings themselves are in build_settings.hpp.

// Printed into the version resource; parsed into the package information's version at start.
inline constexpr std::string_view version_text = "0.1.3";
// The development page server, for development builds only; checked to parse at start.
inline constexpr std::string_view dev_url = "http://127.0.0.1:1420/";
// The folder, relative to native/, whose files the build embeds as the asset table.
inline constexpr std::string_view frontend_dist = "../dist";
// The icon sources: the executable's icon group comes from the .ico, the default window icon
// from its first image.
inline constexpr std::array<std::string_view, 5> icon_files = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};
// The native build's package name, which the program does not use.
inline constexpr std::string_view crate_name = "tevlora";
// Pages get no window-global programming interface: they import the JS module instead.
inline constexpr bool with_global_api = false;

} // namespace tevlora::build_facts
