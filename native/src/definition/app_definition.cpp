/*
 * Assembles the application definition from compiled-in constants and tables. The three texts that
 * have to parse are checked first, and the first failure returns an error naming the setting, so
 * the definition is filled in only once all of them are valid.
 */
#include "definition/app_definition.hpp"

#include "build_settings.hpp"
#include "definition/build_facts.hpp"
#include "definition/embedded_assets.hpp"
#include "definition/page_permissions.hpp"
#include "definition/window_icon.hpp"

namespace tevlora {
namespace {

constexpr std::string_view display_name = "Tevlora";
constexpr std::string_view identifier = "com.ondrik.tevlora";

weft::WindowEntry main_window(weft::Url address) {
    weft::WindowEntry entry;
    // bench/bridge_bench.cpp finds the window by this label and dereferences the result, so the
    // two texts must stay equal.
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
    // Parsed only as a check: the resulting address goes nowhere into the definition.
    auto dev = weft::parse_url(build_facts::dev_url);
    if (!dev)
        return weft::fail(weft::ErrorKind::invalid_input,
                          "invalid development server URL: " + dev.error().message);
    auto version = weft::parse_version(build_facts::version_text);
    if (!version)
        return weft::fail(weft::ErrorKind::invalid_input,
                          "invalid version text: " + version.error().message);

    weft::AppDefinition definition;
    definition.identifier = std::string(identifier);
    // This moves the address out of admin, so admin must not be read after this line.
    definition.windows.push_back(main_window(std::move(*admin)));
    definition.identity = weft::AppIdentity{
        .name = std::string(display_name),
        .version = std::move(*version),
        .authors = "you",
        .description = "A Weft App",
    };
    // The pixel range holds 32 * 32 * 4 = 4096 bytes, which agrees with the width and height given
    // beside it.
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
