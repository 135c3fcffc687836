// Window events: the one table of their names and payloads, the filter that keeps noisy reports
// from flooding pages, and their delivery to the listeners of the window's web view.
#include "core/bridge/window_events.hpp"

#include <algorithm>

namespace weft::bridge {
namespace {

using nlohmann::json;
namespace we = window_event;

// Depends on T so that the static_assert in payload_of fires when an alternative really reaches
// the last branch; a plain false could be rejected even when none does.
template <class> constexpr bool always_false = false;

json point(const LogicalPoint& at) {
    return {{"x", at.x}, {"y", at.y}};
}

json path_list(const std::vector<std::filesystem::path>& paths) {
    // Starts as an array because a default json is null: with no paths the page still receives []
    // and can loop over it.
    json out = json::array();
    for (const auto& path : paths)
        out.push_back(path.string());
    return out;
}

// The kind's index in the variant, checked against the table's order at compile time.
template <class T, std::size_t I = 0> constexpr std::size_t index_of() {
    // Walks the alternatives from 0 until one is T, so the third alternative yields 2. A type that
    // is not in WindowEvent runs past the end, where variant_alternative_t does not compile. The
    // test must be if constexpr, or the recursion would be instantiated without end.
    if constexpr (std::is_same_v<std::variant_alternative_t<I, WindowEvent>, T>)
        return I;
    else
        return index_of<T, I + 1>();
}

} // namespace

// Built on the first call and kept for the life of the program, so references to its entries, such
// as those kind_of returns, stay valid.
const std::array<WindowEventKind, std::variant_size_v<WindowEvent>>& window_event_kinds() {
    static const std::array<WindowEventKind, std::variant_size_v<WindowEvent>> kinds = [] {
        std::array<WindowEventKind, std::variant_size_v<WindowEvent>> table;
        // Stores each kind at its type's index, so the order of the calls below does not matter. A
        // new alternative needs its own call here: an entry that is not set keeps an empty name
        // and no fields.
        auto set = [&]<class T>(std::type_identity<T>, WindowEventKind kind) {
            table[index_of<T>()] = std::move(kind);
        };
        set(std::type_identity<we::Resized>{},
            {"weft://resized",
             {"width", "height"},
             "the window's content area changed size; logical pixels",
             "yes"});
        set(std::type_identity<we::Moved>{},
            {"weft://moved",
             {"x", "y"},
             "the window moved; its content area's top left corner on the screen, logical pixels",
             "no: Wayland does not tell a program where its windows are"});
        set(std::type_identity<we::FocusGained>{},
            {"weft://focus-gained", {}, "the window became the active window", "yes"});
        set(std::type_identity<we::FocusLost>{},
            {"weft://focus-lost", {}, "the window stopped being the active window", "yes"});
        set(std::type_identity<we::CloseRequested>{},
            {"weft://close-requested",
             {},
             "the user asked to close the window; it closes once the page has run its "
             "listeners, within a second",
             "yes"});
        set(std::type_identity<we::Destroyed>{},
            {"weft://destroyed",
             {"label"},
             "the window `label` is gone; sent to the pages of the other windows",
             "yes"});
        set(std::type_identity<we::ScaleFactorChanged>{},
            {"weft://scale-factor-changed",
             {"scaleFactor"},
             "the window's scale factor (physical pixels per logical pixel) changed",
             "yes"});
        set(std::type_identity<we::ThemeChanged>{},
            {"weft://theme-changed",
             {"theme"},
             "the desktop theme changed: \"light\" or \"dark\"",
             "yes"});
        set(std::type_identity<we::DragEntered>{},
            {"weft://drag-enter",
             {"paths", "position"},
             "files are dragged into the web view: their absolute paths, and {x, y} in logical "
             "pixels from the web view's top left corner",
             "yes"});
        set(std::type_identity<we::DragOver>{},
            {"weft://drag-over",
             {"position"},
             "the drag moved over the web view; at most 20 a second",
             "yes"});
        set(std::type_identity<we::DragDropped>{},
            {"weft://drag-drop",
             {"paths", "position"},
             "the files were dropped on the web view; the shell takes them, the page sees no "
             "drop of its own",
             "yes"});
        set(std::type_identity<we::DragLeft>{},
            {"weft://drag-leave",
             {},
             "the drag left the web view, or ended without a drop",
             "yes"});
        return table;
    }();
    return kinds;
}

const WindowEventKind& kind_of(const WindowEvent& event) {
    // Relies on the table being stored by variant index: an event holding the third alternative
    // reads entry 2.
    return window_event_kinds()[event.index()];
}

json payload_of(const std::string& label, const WindowEvent& event) {
    return std::visit(
        [&label](const auto& e) -> json {
            using T = std::decay_t<decltype(e)>;
            // Each alternative compiles just its own branch, so a branch may use members that
            // other events lack. The keys written here must match the fields listed for the kind
            // in window_event_kinds; change both together.
            if constexpr (std::is_same_v<T, we::Resized>)
                return {{"width", e.size.width}, {"height", e.size.height}};
            else if constexpr (std::is_same_v<T, we::Moved>)
                return point(e.position);
            else if constexpr (std::is_same_v<T, we::ScaleFactorChanged>)
                return {{"scaleFactor", e.scale_factor}};
            else if constexpr (std::is_same_v<T, we::ThemeChanged>)
                return {{"theme", e.theme == Theme::dark ? "dark" : "light"}};
            else if constexpr (std::is_same_v<T, we::DragEntered> ||
                               std::is_same_v<T, we::DragDropped>)
                return {{"paths", path_list(e.paths)}, {"position", point(e.position)}};
            else if constexpr (std::is_same_v<T, we::DragOver>)
                return {{"position", point(e.position)}};
            else if constexpr (std::is_same_v<T, we::FocusGained> ||
                               std::is_same_v<T, we::FocusLost> ||
                               std::is_same_v<T, we::CloseRequested> ||
                               std::is_same_v<T, we::DragLeft>)
                return json::object();
            else if constexpr (std::is_same_v<T, we::Destroyed>)
                return {{"label", label}};
            else
                static_assert(always_false<T>, "every window event needs its payload");
        },
        event);
}

WindowEventFilter::WindowEventFilter(Clock clock) : clock_(std::move(clock)) {}

// Works on what is remembered under the window's label, and a report that passes updates it in the
// same step. Asking twice about the same resize therefore gives true, then false, so ask once per
// report.
bool WindowEventFilter::admit(const std::string& label, const WindowEvent& event) {
    // Handled before the lookup below, which would create the entry again for a window that is
    // gone. An unknown label erases nothing and the event still passes.
    if (std::holds_alternative<we::Destroyed>(event)) {
        windows_.erase(label);
        return true;
    }
    // The first report of a window creates an entry with all its values unset, which is why the
    // first size, focus or theme passes whatever it is.
    Known& known = windows_[label];
    // Passes when `value` differs from what is remembered, and remembers it.
    auto changed = [](auto& remembered, const auto& value) {
        // An unset value counts as different. Widths of 800, 800 and 810 at one height give true,
        // false, true.
        if (remembered && *remembered == value) return false;
        remembered = value;
        return true;
    };
    return std::visit(
        [&](const auto& e) -> bool {
            using T = std::decay_t<decltype(e)>;
            // The two focus events share one remembered flag, so gained, gained, lost passes the
            // first and the third. A lost report with no gained before it also passes, since the
            // flag is still unset.
            if constexpr (std::is_same_v<T, we::Resized>)
                return changed(known.size, e.size);
            else if constexpr (std::is_same_v<T, we::Moved>)
                return changed(known.position, e.position);
            else if constexpr (std::is_same_v<T, we::FocusGained>)
                return changed(known.focused, true);
            else if constexpr (std::is_same_v<T, we::FocusLost>)
                return changed(known.focused, false);
            else if constexpr (std::is_same_v<T, we::ScaleFactorChanged>)
                return changed(known.scale_factor, e.scale_factor);
            else if constexpr (std::is_same_v<T, we::ThemeChanged>)
                return changed(known.theme, e.theme);
            else if constexpr (std::is_same_v<T, we::DragEntered>) {
                // Entering passes even when a drag is already marked, and restarts both the
                // position and the interval: a move within 50 ms of entering is held back.
                known.dragging = true;
                known.drag_position = e.position;
                known.drag_reported = clock_();
                return true;
            } else if constexpr (std::is_same_v<T, we::DragOver>) {
                // A move outside an entered drag, or one that stays at the last position passed
                // on, is dropped before the clock is read.
                if (!known.dragging || known.drag_position == e.position) return false;
                auto now = clock_();
                // A report held back here leaves the remembered position and time alone, so the
                // same position can still pass later. After one passed at 0 ms, a move at 30 ms is
                // dropped and one at 50 ms passes, which starts the next interval.
                if (now - known.drag_reported < drag_over_interval) return false;
                known.drag_position = e.position;
                known.drag_reported = now;
                return true;
            } else if constexpr (std::is_same_v<T, we::DragDropped>) {
                // Ends the drag, so a leave or a move reported after the drop is held back until
                // files enter again. The drop itself passes even if no enter was seen.
                known.dragging = false;
                return true;
            } else if constexpr (std::is_same_v<T, we::DragLeft>) {
                // Returns the old flag while clearing it: the first leave after an enter passes, a
                // second one does not.
                return std::exchange(known.dragging, false);
            } else {
                // Nothing is remembered for these, so a repeated request passes each time.
                return true; // close requests
            }
        },
        event);
}

// Clears the web view's entries from both listener maps but leaves state.listening alone. The
// platform hears of the change when tell_listening runs afterwards; deliver_window_event erases
// that record itself.
void forget_listeners(BridgeState& state, const std::string& webview) {
    std::erase_if(state.listeners,
                  [&](const auto& entry) { return entry.second.webview == webview; });
    std::erase_if(state.app_listeners,
                  [&](const auto& entry) { return entry.second.webview == webview; });
}

WindowListening listening_of(const BridgeState& state, const std::string& webview) {
    // The names come from the table that delivery also uses, so a renamed event stays in step
    // here.
    const std::string_view drop = kind_of(we::DragDropped{}).name;
    const std::string_view close = kind_of(we::CloseRequested{}).name;
    WindowListening listening;
    // The two flags add up over the web view's listeners and may come from different ones. Entries
    // in state.app_listeners do not count.
    for (const auto& [id, listener] : state.listeners) {
        if (listener.webview != webview) continue;
        if (listener.event == drop) listening.drops = true;
        if (listener.event == close) listening.close_requests = true;
    }
    return listening;
}

void tell_listening(BridgeState& state, PagePlatform* platform, const std::string& webview) {
    // Returns before state.listening is touched, so nothing is recorded as told when there was no
    // one to tell.
    if (!platform) return; // without a display there is no window to tell
    WindowListening now = listening_of(state, webview);
    auto told = state.listening.find(webview);
    // Copied before the map changes, because the erase below invalidates the iterator and the
    // assignment overwrites the value it points to. A web view without an entry counts as told the
    // default.
    const WindowListening before = told == state.listening.end() ? WindowListening{} : told->second;
    // The default is kept as no entry, so the map holds just web views with something to tell.
    if (now == WindowListening{})
        state.listening.erase(webview);
    else
        state.listening[webview] = now;
    // A second drop listener leaves the value equal to the one before, so the platform is not
    // called again; removing the last one changes it back and is told.
    if (now != before) platform->window_listening(webview, now);
}

void deliver_window_event(BridgeState& state, PagePlatform* platform, const std::string& label,
                          const WindowEvent& event) {
    const WindowEventKind& kind = kind_of(event);
    // Built once, before the loop, so each listener reached gets the same payload.
    const json payload = payload_of(label, event);
    const bool destroyed = std::holds_alternative<we::Destroyed>(event);
    if (destroyed) {
        // Must come before the loop: destruction skips the label check there, so the window's own
        // listeners would otherwise be called. It also comes before the platform check, so the
        // state is cleaned up without a display too.
        forget_listeners(state, label);
        state.listening.erase(label); // nothing is told to a window that is gone
    }
    if (!platform) return;
    for (const auto& [id, listener] : state.listeners) {
        if (listener.event != kind.name) continue;
        // An ordinary event reaches listeners whose web view has the window's label. With windows
        // a and b open, a resize of a goes to listeners in a, while the destruction of a goes to
        // those in b.
        if (!destroyed && listener.webview != label) continue;
        call_listener(*platform, listener, payload);
    }
}

} // namespace weft::bridge
