#pragma once

#include "weft/window_entry.hpp"

#include <filesystem>
#include <variant>
#include <vector>

namespace weft {

// Geometry in logical pixels, the units of the window system and of a page's CSS pixels.
struct LogicalPoint {
    int x = 0;
    int y = 0;
    bool operator==(const LogicalPoint&) const = default;
};

struct LogicalSize {
    int width = 0;
    int height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// What happens to a window, as a backend reports it: one plain value per kind. The core names
// them and hands them to the pages that listen (src/core/bridge/window_events.cpp).
namespace window_event {

struct Resized {
    LogicalSize size; // the content area, without the window manager's frame
    bool operator==(const Resized&) const = default;
};
struct Moved {
    LogicalPoint position; // the content area's top left corner on the screen
    bool operator==(const Moved&) const = default;
};
struct FocusGained {
    bool operator==(const FocusGained&) const = default;
};
struct FocusLost {
    bool operator==(const FocusLost&) const = default;
};
// The user asked to close the window; it closes unless something else keeps it open.
struct CloseRequested {
    bool operator==(const CloseRequested&) const = default;
};
// The window and its web view are gone. Reported by the core itself from Events::window_closed.
struct Destroyed {
    bool operator==(const Destroyed&) const = default;
};
struct ScaleFactorChanged {
    int scale_factor = 1;
    bool operator==(const ScaleFactorChanged&) const = default;
};
struct ThemeChanged {
    Theme theme = Theme::light;
    bool operator==(const ThemeChanged&) const = default;
};

// A drag of files over the web view. Positions are relative to the web view's top left corner.
// Paths are absolute; a drag that carries no local file is not reported at all.
struct DragEntered {
    std::vector<std::filesystem::path> paths;
    LogicalPoint position;
    bool operator==(const DragEntered&) const = default;
};
struct DragOver {
    LogicalPoint position;
    bool operator==(const DragOver&) const = default;
};
struct DragDropped {
    std::vector<std::filesystem::path> paths;
    LogicalPoint position;
    bool operator==(const DragDropped&) const = default;
};
// The drag left the web view, or ended there without a drop.
struct DragLeft {
    bool operator==(const DragLeft&) const = default;
};

} // namespace window_event

// What the page of a window listens for among the window's events, where that changes what the
// window itself does: a drag of files is accepted only while the page hears the drop, and a
// close request waits for the page only while it hears the request.
struct WindowListening {
    bool drops = false;
    bool close_requests = false;
    bool operator==(const WindowListening&) const = default;
};

using WindowEvent =
    std::variant<window_event::Resized, window_event::Moved, window_event::FocusGained,
                 window_event::FocusLost, window_event::CloseRequested, window_event::Destroyed,
                 window_event::ScaleFactorChanged, window_event::ThemeChanged,
                 window_event::DragEntered, window_event::DragOver, window_event::DragDropped,
                 window_event::DragLeft>;

} // namespace weft
