// Events between pages: listeners live in the native side, keyed by the listening web view, and
// an emitted event reaches each listener through the bridge script of its web view.
#include "core/bridge/event_operations.hpp"

#include "core/bridge/operations.hpp"
#include "core/bridge/window_events.hpp"
#include "weft/command_args.hpp"

#include <algorithm>
#include <cctype>

namespace weft::bridge {
namespace {

using nlohmann::json;

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool valid_event_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
               c == '_';
    });
}

// An error from string_arg skips the name check and is returned as it is.
Result<std::string> event_arg(const CommandCall& call) {
    auto event = string_arg(call, "event");
    if (event && !valid_event_name(*event))
        return fail(ErrorKind::invalid_input,
                    "invalid event name \"" + *event +
                        "\": only letters, digits, '-', '/', ':' and '_' are allowed");
    return event;
}

// The target web view of emit_to: a label, or {"kind": ..., "label": ...}.
Result<std::string> target_label(const CommandCall& call) {
    auto target = WEFT_TRY(arg_value(call, "target"));
    const json& value = *target;
    // "main" and {"kind": "x", "label": "main"} both give "main"; the kind is not looked at.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.contains("label") && value.at("label").is_string())
        return value.at("label").get<std::string>();
    return invalid_args(call, "target", invalid_type(value, "a label or {kind, label}"));
}

// Shared by emit and emit_to: without `only_webview` the event goes to listeners in every web
// view, otherwise to those of that one.
CommandReply deliver(OperationContext& c, const CommandCall& call,
                     const std::optional<std::string>& only_webview) {
    auto event = WEFT_TRY(event_arg(call));
    // Window events (window_events.cpp) come from the shell alone.
    if (event.starts_with("weft://"))
        return fail(ErrorKind::not_allowed,
                    "event \"" + event +
                        "\" is the shell's own: pages can listen for it but not send it");
    // Stays null when the call carries raw bytes, when its arguments are not an object, or when
    // they have no "payload" member.
    json payload;
    if (const auto* args = std::get_if<json>(&call.payload); args && args->is_object())
        payload = args->value("payload", json());
    // emit_event returns silently without a platform, so the page would be told of success if this
    // were not checked first.
    if (!c.platform) return fail(ErrorKind::unavailable, "no display: events cannot be delivered");
    emit_event(c.state, c.platform, event, payload, only_webview);
    return json();
}

} // namespace

Result<void> room_for_listener(const BridgeState& state, const std::string& webview) {
    // A page's listeners are spread over two maps, and the limit applies to their sum. Nothing is
    // reserved here, so the caller must add its listener before another check can count it.
    auto of_page = [&](const auto& entry) { return entry.second.webview == webview; };
    std::size_t held = std::size_t(std::ranges::count_if(state.listeners, of_page)) +
                       std::size_t(std::ranges::count_if(state.app_listeners, of_page));
    if (held < max_listeners_per_page) return {};
    return fail(ErrorKind::too_large, "too many listeners: a page may hold at most " +
                                          std::to_string(max_listeners_per_page) +
                                          "; remove some with unlisten before adding more");
}

void emit_event(BridgeState& state, PagePlatform* platform, std::string_view event,
                const json& payload, const std::optional<std::string>& only_webview) {
    if (!platform) return;
    // Runs one script for each matching listener, so a web view that listens twice for the event
    // is called twice, each time with that listener's own id and handler.
    for (const auto& [id, listener] : state.listeners) {
        if (listener.event != event) continue;
        if (only_webview && listener.webview != *only_webview) continue;
        call_listener(*platform, listener, payload);
    }
}

void call_listener(PagePlatform& platform, const Listener& listener, const json& payload) {
    json message = {{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
    // The `&&` makes the script do nothing in a page that has no bridge object. The message is
    // dumped on one line with non-ASCII characters escaped, so it can stand in the script as a
    // plain expression, and invalid UTF-8 is replaced where dump would otherwise throw.
    platform.run_script(listener.webview,
                        "window.__WEFT_IPC__&&window.__WEFT_IPC__.deliver(" +
                            std::to_string(listener.handler) + "," +
                            message.dump(-1, ' ', true, json::error_handler_t::replace) + ")");
}

void add_event_operations(OperationTable& table) {
    Handlers<event_service> handlers(table);
    handlers["listen"] = at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
        auto event = WEFT_TRY(event_arg(call));
        auto handler = WEFT_TRY(u32_arg(call, "handler"));
        // Runs after the arguments are read and before an id is taken, so a refused call leaves
        // the state unchanged.
        WEFT_TRY(room_for_listener(c.state, c.caller.webview));
        std::uint32_t id = c.state.take_id();
        // The id is both the key and a field of the listener, because call_listener gets only the
        // listener and sends the id with each event.
        c.state.listeners[id] = {id, event, c.caller.webview, handler};
        // Called after the insertion, so the state it is given already holds the new listener.
        tell_listening(c.state, c.platform, c.caller.webview);
        return json(id);
    });
    handlers["unlisten"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto event = WEFT_TRY(event_arg(call));
            auto id = WEFT_TRY(u32_arg(call, "eventId"));
            // Id, event name and web view must all match. If one does not, nothing is removed and
            // the page still gets null, so stopping a listener twice is no error.
            auto found = c.state.listeners.find(id);
            // Only the web view that listens can stop its own listener.
            if (found != c.state.listeners.end() && found->second.event == event &&
                found->second.webview == c.caller.webview) {
                c.state.listeners.erase(found);
                tell_listening(c.state, c.platform, c.caller.webview);
            }
            return json();
        });
    handlers["emit"] = at_once([](OperationContext& c, const CommandCall& call) {
        return deliver(c, call, std::nullopt);
    });
    handlers["emit_to"] = at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
        // The label is not checked against existing web views: one that matches no listener
        // delivers nothing and still answers null.
        auto label = WEFT_TRY(target_label(call));
        return deliver(c, call, label);
    });
}

} // namespace weft::bridge
