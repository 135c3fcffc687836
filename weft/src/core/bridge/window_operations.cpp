// Windows and web views: the page protocol's names and reply shapes over the platform's typed
// primitives. The lists come from the core's view of the platform; everything else addresses one
// window, the caller's own unless the call names another by its "label".
#include "core/bridge/window_operations.hpp"

#include "core/bridge/operations.hpp"
#include "weft/catalogue.hpp"
#include "weft/command_args.hpp"

#include <algorithm>

namespace weft::bridge {
namespace {

using nlohmann::json;

// Handed by name to reading, which deduces its type, so it must stay a single function here; an
// overload would make that call ambiguous.
json point(const PhysicalPosition& at) {
    return {{"x", at.x}, {"y", at.y}};
}

json size(const PhysicalSize& size) {
    return {{"width", size.width}, {"height", size.height}};
}

// No monitor is an answer rather than an error: the page receives null. A monitor without a name
// keeps its "name" member, set to null, so the shape of the object does not vary.
json monitor(const std::optional<Monitor>& monitor) {
    if (!monitor) return json();
    return {{"name", monitor->name ? json(*monitor->name) : json()},
            {"position", point(monitor->area.position)},
            {"size", size(monitor->area.size)},
            {"workArea",
             {{"position", point(monitor->work_area.position)},
              {"size", size(monitor->work_area.size)}}},
            {"scaleFactor", monitor->scale_factor}};
}

// What an operation on one window does, once the window is known to exist.
using WindowRead =
    std::function<CommandReply(PagePlatform&, const std::string& label, const CommandCall&)>;

// The window a call addresses: its "label" member, or the caller's own window (or web view).
Operation on_window(bool webview, WindowRead read) {
    // The checks run in order: a bad "label" argument, no display, then an unknown window. The
    // read function therefore always gets a platform and a label that was in the platform's list
    // at the time of the call.
    return at_once([webview, read = std::move(read)](OperationContext& c,
                                                     const CommandCall& call) -> CommandReply {
        auto named = WEFT_TRY(optional_string_arg(call, "label"));
        // The flag matters only when the call names no label: web view operations then fall back
        // to the calling web view, the others to its window.
        std::string label = named.value_or(webview ? c.caller.webview : c.caller.window);
        if (!c.platform) return fail(ErrorKind::unavailable, "no display: there are no windows");
        auto open = c.platform->window_labels();
        // Web view labels are looked up in the list of windows too, so a web view is reachable
        // here if its label is also a window's.
        if (std::ranges::find(open, label) == open.end())
            return fail(ErrorKind::not_found, "there is no window labelled \"" + label + "\"");
        return read(*c.platform, label, call);
    });
}

// A reply shaped from what the platform reads of the window.
template <class T, class F>
Operation reading(Result<T> (PagePlatform::*read)(const std::string&), F shape) {
    // Takes a pointer to one of the platform's read methods, calls it with the checked label and
    // hands the value to shape. If the read fails, its error becomes the reply and shape does not
    // run.
    return on_window(false,
                     [read, shape](PagePlatform& p, const std::string& label, const CommandCall&)
                         -> CommandReply { return shape(WEFT_TRY((p.*read)(label))); });
}

// Converts whatever the function returns to json, so a flag, a string or a literal can be returned
// directly.
template <class F> Operation from_state(F read) {
    return reading(&PagePlatform::window_state,
                   [read](const WindowState& s) -> CommandReply { return json(read(s)); });
}

template <class F> Operation from_geometry(F read) {
    // Unlike from_state, the function builds the reply itself, because parts of the geometry can
    // be absent and must then become an error.
    return reading(&PagePlatform::window_geometry, read);
}

// An operation that the display may not allow at all: it fails with the display's reason
// instead of answering with a value that would be wrong.
Operation where_the_display_can(WindowCapability what, Operation operation) {
    // Wraps an operation that replies through a callback. Exactly one path uses the reply: a
    // missing capability answers at once and returns, otherwise the reply is moved on to the
    // operation.
    return [what, operation = std::move(operation)](OperationContext& c, const CommandCall& call,
                                                    PageReply reply) {
        // Without a platform the capability cannot be asked for, so the call goes on to the
        // operation; those wrapped here come from on_window, which reports that there is no
        // display.
        if (c.platform)
            if (auto missing = c.platform->lacks(what)) return reply(std::unexpected(*missing));
        operation(c, call, std::move(reply));
    };
}

// Turns a part of the geometry that the platform left unset into an error, so that the page does
// not take null for a position or a size.
CommandReply realized(const std::optional<json>& reply) {
    if (!reply) return fail(ErrorKind::unavailable, "the window is not realized");
    return *reply;
}

json monitor_list(const std::vector<Monitor>& monitors) {
    // An array from the start, so that no monitors gives [] and not null.
    json out = json::array();
    for (const auto& each : monitors)
        out.push_back(monitor(each));
    return out;
}

// A toggle has no value to report: success becomes null, and a failure passes on with the
// platform's error.
CommandReply toggled(Result<void> done) {
    WEFT_TRY(std::move(done));
    return json();
}

// Having no display is not an error here, unlike in on_window: the list of windows is simply
// empty.
CommandReply labels(OperationContext& c, const CommandCall&) {
    if (!c.platform) return json::array();
    return json(c.platform->window_labels());
}

} // namespace

// Answers ahead of any handler whether the display rules the operation out. An empty result means
// no objection from here, not that the operation will succeed; it is also what a missing platform
// or another service gives.
std::optional<Error> display_refusal(const OperationKey& key, const PagePlatform* platform) {
    if (!platform || key.service != "window") return std::nullopt;
    // The window operations that no display without the capability could carry out.
    struct Need {
        // The type ties each name to the window service's operations declared as not yet carried
        // out. None of those listed gets a handler in add_window_operations.
        DeclaredName<window_service, CarriedOut::not_yet> operation;
        WindowCapability capability;
    };
    static const Need needs[] = {
        {"set_position", WindowCapability::position},
        {"center", WindowCapability::position},
        {"set_always_on_top", WindowCapability::stacking},
        {"set_always_on_bottom", WindowCapability::stacking},
    };
    // On a display that lacks the position capability, "center" gives an unsupported error made of
    // the full operation name and the display's own message. A listed operation whose capability
    // is present falls through to the empty result.
    for (auto [operation, what] : needs)
        if (key.operation == operation.name)
            if (auto missing = platform->lacks(what))
                return Error{ErrorKind::unsupported,
                             full_operation_name(key) + " cannot work here: " + missing->message};
    return std::nullopt;
}

void add_window_operations(OperationTable& table) {
    Handlers<window_service> window_handlers(table);
    Handlers<webview_service> webview_handlers(table);
    // Both services list the same labels, since one function answers for windows and web views
    // alike.
    window_handlers["get_all_windows"] = at_once(labels);
    webview_handlers["get_all_webviews"] = at_once(labels);

    window_handlers["current_monitor"] = reading(&PagePlatform::current_monitor, monitor);
    window_handlers["primary_monitor"] = reading(&PagePlatform::primary_monitor, monitor);
    window_handlers["available_monitors"] = reading(&PagePlatform::monitors, monitor_list);
    window_handlers["monitor_from_point"] = on_window(
        false,
        [](PagePlatform& p, const std::string& label, const CommandCall& call) -> CommandReply {
            const json* args = std::get_if<json>(&call.payload);
            // The object check comes first because value() throws on anything else. A missing x or
            // y defaults to null, which is not a number, and so is refused with the same message
            // as a string.
            if (!args || !args->is_object() || !args->value("x", json()).is_number() ||
                !args->value("y", json()).is_number())
                return fail(ErrorKind::invalid_input, "monitor_from_point takes numbers x and y");
            // The conversion drops the fraction toward zero: 10.9 becomes 10 and -0.5 becomes 0.
            PhysicalPosition at{int(args->at("x").get<double>()), int(args->at("y").get<double>())};
            return monitor(WEFT_TRY(p.monitor_at(label, at)));
        });
    // The capability is checked before the read, so a display that hides the pointer answers with
    // its reason instead of a made-up point.
    window_handlers["cursor_position"] = where_the_display_can(
        WindowCapability::pointer_position, reading(&PagePlatform::cursor_position, point));

    window_handlers["scale_factor"] =
        from_geometry([](const WindowGeometry& g) -> CommandReply { return json(g.scale_factor); });
    window_handlers["inner_size"] =
        from_geometry([](const WindowGeometry& g) -> CommandReply { return size(g.inner_size); });
    // Two failures stay apart: a display that cannot tell positions answers with its own reason,
    // while one that can but has no position for this window yet gives the "not realized" error.
    window_handlers["inner_position"] = where_the_display_can(
        WindowCapability::position, from_geometry([](const WindowGeometry& g) {
            return realized(g.inner_position ? std::optional(point(*g.inner_position))
                                             : std::nullopt);
        }));
    window_handlers["outer_position"] = where_the_display_can(
        WindowCapability::position, from_geometry([](const WindowGeometry& g) {
            return realized(g.frame ? std::optional(point(g.frame->position)) : std::nullopt);
        }));
    // Reads the same frame as outer_position but needs no position capability, so a display may
    // answer the size while refusing the position.
    window_handlers["outer_size"] = from_geometry([](const WindowGeometry& g) {
        return realized(g.frame ? std::optional(size(g.frame->size)) : std::nullopt);
    });

    window_handlers["title"] = from_state([](const WindowState& s) { return s.title; });
    window_handlers["theme"] =
        from_state([](const WindowState& s) { return s.theme == Theme::dark ? "dark" : "light"; });
    // The yes-or-no questions, each answered by one member of the window's state.
    struct Flag {
        // The name's type admits operations of the window service declared as carried out, and the
        // member pointer picks the flag to read.
        CarriedOutName<window_service> operation;
        bool WindowState::*member;
    };
    const Flag flags[] = {
        {"is_always_on_top", &WindowState::always_on_top},
        {"is_closable", &WindowState::closable},
        {"is_decorated", &WindowState::decorated},
        {"is_enabled", &WindowState::enabled},
        {"is_focused", &WindowState::focused},
        {"is_fullscreen", &WindowState::fullscreen},
        {"is_maximizable", &WindowState::maximizable},
        {"is_maximized", &WindowState::maximized},
        {"is_minimizable", &WindowState::minimizable},
        {"is_minimized", &WindowState::minimized},
        {"is_resizable", &WindowState::resizable},
        {"is_visible", &WindowState::visible},
    };
    // The member pointer is captured by value, because the handlers outlive this function and its
    // local array. For "is_visible" the handler reads s.visible from a fresh window state on each
    // call.
    for (auto [operation, flag] : flags)
        window_handlers[operation] = from_state([flag](const WindowState& s) { return s.*flag; });

    // Identifiers that only mobile systems give a window.
    const CarriedOutName<window_service> mobile_only[] = {"activity_name", "scene_identifier"};
    for (auto operation : mobile_only)
        window_handlers[operation] = on_window(
            false, [](PagePlatform&, const std::string&, const CommandCall&) -> CommandReply {
                // Null tells the page that there is no such identifier. The call still goes
                // through on_window, so an unknown label fails as it does elsewhere.
                return json();
            });

    // The platform flips the state itself; the page gets null, not the new state, and can ask
    // is_maximized for it.
    window_handlers["internal_toggle_maximize"] =
        on_window(false, [](PagePlatform& p, const std::string& label, const CommandCall&) {
            return toggled(p.toggle(label, WindowToggle::maximized));
        });

    // Passing true makes the calling web view the default target. Position and size each read the
    // bounds anew, so two calls may see different layouts.
    webview_handlers["webview_position"] = on_window(
        true, [](PagePlatform& p, const std::string& label, const CommandCall&) -> CommandReply {
            return point(WEFT_TRY(p.webview_bounds(label)).position);
        });
    webview_handlers["webview_size"] = on_window(
        true, [](PagePlatform& p, const std::string& label, const CommandCall&) -> CommandReply {
            return size(WEFT_TRY(p.webview_bounds(label)).size);
        });
    webview_handlers["internal_toggle_devtools"] =
        on_window(true, [](PagePlatform& p, const std::string& label, const CommandCall&) {
            return toggled(p.toggle(label, WindowToggle::developer_tools));
        });
}

} // namespace weft::bridge
