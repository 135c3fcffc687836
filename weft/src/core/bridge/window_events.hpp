#pragma once

#include "core/bridge/operations.hpp"
#include "weft/window_events.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace weft::bridge {

// One kind of window event as pages see it: the event name a page listens for, the members of
// its payload object and what it means. weft/README.md shows the same table (a test compares).
struct WindowEventKind {
    std::string_view name;
    std::vector<std::string_view> fields;
    std::string_view description;
    std::string_view on_wayland; // whether a Wayland desktop delivers it, and why not
};

// One entry per alternative of WindowEvent, in the variant's order.
const std::array<WindowEventKind, std::variant_size_v<WindowEvent>>& window_event_kinds();

const WindowEventKind& kind_of(const WindowEvent& event);

// The payload object a page receives with an event of window `label`: exactly the kind's fields.
nlohmann::json payload_of(const std::string& label, const WindowEvent& event);

// Which reports are news for pages. A window's size, position, focus, scale factor and theme
// pass only when they differ from the last that passed; close requests, drops and destruction
// always pass. A drag's "over" passes only inside an entered drag, at a new position, and at
// most once per drag_over_interval; a "leave" only ends a drag that was entered. Main thread.
class WindowEventFilter {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds drag_over_interval{50};

    explicit WindowEventFilter(Clock clock = &std::chrono::steady_clock::now);

    // Whether `event` of window `label` goes to pages; remembers it when it does.
    bool admit(const std::string& label, const WindowEvent& event);

    // Windows it remembers something of: a destroyed window is forgotten.
    std::size_t windows_known() const { return windows_.size(); }

  private:
    struct Known {
        std::optional<LogicalSize> size;
        std::optional<LogicalPoint> position;
        std::optional<bool> focused;
        std::optional<int> scale_factor;
        std::optional<Theme> theme;
        bool dragging = false;
        std::optional<LogicalPoint> drag_position;
        std::chrono::steady_clock::time_point drag_reported;
    };

    Clock clock_;
    std::map<std::string, Known, std::less<>> windows_;
};

// Hands an event of window `label` to the pages that listen for its name: the listeners of that
// window's web view. "Destroyed" goes instead to the listeners of every other web view, with the
// label in its payload, since the window's own page is gone; its listeners are then forgotten.
// Only registered listeners are reached. Main thread.
void deliver_window_event(BridgeState& state, PagePlatform* platform, const std::string& label,
                          const WindowEvent& event);

// Forgets every listener of web view `webview` (its document or the web view itself is gone).
void forget_listeners(BridgeState& state, const std::string& webview);

// What the listeners of web view `webview` make its window do differently.
WindowListening listening_of(const BridgeState& state, const std::string& webview);

// Tells the platform what the page of window `webview` listens for, when that differs from what
// it was last told. Called after every change of the web view's listeners. Main thread.
void tell_listening(BridgeState& state, PagePlatform* platform, const std::string& webview);

} // namespace weft::bridge
