#pragma once

#include "weft/url.hpp"

#include <optional>
#include <string>

namespace weft {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

enum class Theme { light, dark };

// One window with its web view and all their options. The shell builds windows from an entry
// the same way whether it creates them at start or a caller asks for one later.
//
// Options marked "no effect on GTK" are kept so that an entry means the same on every
// backend; this backend has nothing to map them to.
struct WindowEntry {
    std::string label = "main";
    bool create_at_start = true;
    Url url{"weft", "localhost", std::nullopt, "/", std::nullopt, std::nullopt};
    std::string title = "Weft";
    Size size{800, 600};
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    std::optional<double> x;
    std::optional<double> y;
    bool center = false;
    bool maximized = false;
    bool resizable = true;
    bool maximizable = true; // no effect on GTK: the window manager decides
    bool minimizable = true; // no effect on GTK: the window manager decides
    bool closable = true;
    bool decorations = true;
    bool shadow = true; // no effect on GTK: the window manager draws shadows
    bool transparent = false;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool fullscreen = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool content_protected = false; // no effect on GTK: X11 has no capture exclusion
    std::optional<Theme> theme;
    bool drag_drop_enabled = true; // dropped files are taken by the shell, not the page
    // WebKitGTK zooms on no shortcut or wheel of its own, so pages are never zoomed here;
    // turning this on has no effect on GTK.
    bool zoom_hotkeys_enabled = false;
    std::optional<std::string> user_agent;
    std::optional<std::string> proxy_url; // no effect on GTK: the system settings apply
    bool incognito = false;
    std::optional<bool> devtools; // unset: on in debug builds only
    bool javascript_disabled = false;
    bool browser_extensions_enabled = false; // no effect on GTK
    bool autofill = true;                    // remember and offer what users type into forms
    bool use_https_scheme = false;           // no effect on GTK: the private origin is weft://
};

} // namespace weft
