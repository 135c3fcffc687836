#include "definition/app_definition.hpp"

#include "build_settings.hpp"
#include "definition/embedded_assets.hpp"
#include "definition/page_permissions.hpp"
#include "definition/window_icon.hpp"

namespace tevlora {
namespace {

constexpr std::string_view display_name = "Tevlora";
constexpr std::string_view version_text = "0.1.3";
constexpr std::string_view identifier = "com.ondrik.tevlora";
constexpr std::string_view dev_url = "http://127.0.0.1:1420/";

weft::WindowEntry main_window(weft::Url address) {
    weft::WindowEntry entry;
    entry.label = "main";
    entry.url = std::move(address);
    entry.title = std::string(display_name);
    entry.size = {1280, 800};
    entry.min_size = weft::Size{1024, 640};
    entry.maximized = true;
    return entry;
}

} // namespace

weft::Result<weft::AppDefinition> build_app_definition() {
    auto admin = weft::parse_url(build_settings::admin_url);
    if (!admin)
        return weft::fail(weft::ErrorKind::invalid_input,
                          "invalid administration site URL: " + admin.error().message);
    auto dev = weft::parse_url(dev_url);
    if (!dev)
        return weft::fail(weft::ErrorKind::invalid_input,
                          "invalid development server URL: " + dev.error().message);
    auto version = weft::parse_version(version_text);
    if (!version)
        return weft::fail(weft::ErrorKind::invalid_input,
                          "invalid version text: " + version.error().message);

    weft::AppDefinition definition;
    definition.identifier = std::string(identifier);
    definition.version_text = std::string(version_text);
    definition.windows.push_back(main_window(std::move(*admin)));
    definition.dev_url = std::move(*dev);
    definition.frontend_dist = "../dist";
    definition.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                             "icons/icon.icns", "icons/icon.ico"};
    definition.identity = weft::AppIdentity{
        .name = std::string(display_name),
        .version = std::move(*version),
        .authors = "you",
        .description = "A Weft App",
        .crate_name = "tevlora",
    };
    definition.default_window_icon = weft::Icon{
        .width = window_icon_size,
        .height = window_icon_size,
        .rgba = {window_icon_rgba.begin(), window_icon_rgba.end()},
    };
    definition.assets = embedded_assets();
    definition.permissions = page_permission_set();
    return definition;
}

} // namespace tevlora
