/*
 * Takes a page's call from its name to its reply in two steps: admit resolves the name and checks
 * the caller's permission, and carry_out runs what was admitted, through the operation table or
 * the application's command handler. The application is held weakly and locked anew in each method
 * that needs it, so a call that comes after it is gone ends in a refusal. Window, menu and tray
 * events go the other way, through the same shared state, to the services and the platform.
 */
#include "core/bridge/bridge.hpp"

#include "core/app_state.hpp"
#include "weft/catalogue.hpp"
#include "weft/command_args.hpp"

#include <algorithm>
#include <array>

namespace weft::bridge {
namespace {

Error not_found(std::string_view name) {
    return {ErrorKind::not_found, "Command " + std::string(name) + " not found"};
}

Error not_allowed(const OperationKey& key) {
    return {ErrorKind::not_allowed, "Command " + full_operation_name(key) + " not allowed by ACL"};
}

} // namespace

// The state takes the address of menu_platform_, so that member must stay declared before state_.
// Admitted calls point into operations_, which is not changed after this.
Bridge::Bridge(std::weak_ptr<detail::AppState> app, WindowEventFilter::Clock clock)
    : app_(app), operations_(built_in_operations()), menu_platform_(app), state_(&menu_platform_),
      window_events_(std::move(clock)) {}

// Null once the application is gone or while it has no backend; the menu change is then not shown
// anywhere.
PagePlatform* Bridge::MenuPlatform::platform() const {
    auto state = app_.lock();
    return state && state->backend ? state->backend->page_platform() : nullptr;
}

void Bridge::MenuPlatform::inserted(menus::NodeKey parent, std::size_t position,
                                    const MenuEntry& entry) {
    if (PagePlatform* shown = platform()) shown->menu_item_inserted(parent, position, entry);
}

void Bridge::MenuPlatform::removed(menus::NodeKey parent, std::size_t position) {
    if (PagePlatform* shown = platform()) shown->menu_item_removed(parent, position);
}

void Bridge::MenuPlatform::changed(const MenuEntry& entry) {
    if (PagePlatform* shown = platform()) shown->menu_item_changed(entry);
}

PagePlatform* Bridge::platform() const {
    auto state = app_.lock();
    return state && state->backend ? state->backend->page_platform() : nullptr;
}

void Bridge::window_opened(const std::string& label) {
    // The qualified name reaches the free function; without it, this member would hide it.
    bridge::window_opened(state_, platform(), label);
}

void Bridge::window_closed(const std::string& label) {
    state_.tray.window_closed(platform(), label);
    bridge::window_gone(state_, platform(), label);
}

void Bridge::menu_activated(std::uint64_t item, const std::string& window) {
    auto state = app_.lock();
    if (!state) return;
    activate_menu_item(state_, AppHandle(state), item, window);
    // Tray icons' menus belong to no window.
    if (window.empty()) tray_menu_chosen(state_, platform(), item);
}

void Bridge::tray_input(std::uint32_t key, TrayInput input) {
    bridge::tray_input(state_, platform(), key, std::move(input));
}

// A service built into the program always counts. One marked registered_by_program counts only
// while the application holds a service of that name.
bool Bridge::service_registered(const CatalogueService& service) const {
    if (!service.registered_by_program) return true;
    auto state = app_.lock();
    return state && std::ranges::any_of(state->services, [&](const auto& registered) {
               return registered->name() == service.name;
           });
}

Result<AdmittedCall> Bridge::admit(std::string_view name, Caller caller) const {
    auto state = app_.lock();
    if (!state) return std::unexpected(not_found(name));
    const PagePermissionSet& set = state->definition.permissions;

    AdmittedCall admitted;
    admitted.name_ = std::string(name);
    admitted.caller_ = std::move(caller);
    const Caller& by = admitted.caller_;
    // The question itself needs no permission and returns before any check.
    if (name == permits_query) {
        // Any page may ask; the answer is about the call it names.
        admitted.kind_ = AdmittedCall::Kind::question;
        return admitted;
    }
    admitted.key_ = parse_operation_name(name);
    const OperationKey& key = admitted.key_;
    // Whether the command exists is not looked at here: a local page's call of an unknown command
    // is admitted, and carry_out then answers not found.
    if (key.service.empty()) {
        // Application commands: local pages need no grant; remote pages need one. Nothing is
        // asked of the command handler before the check has passed.
        admitted.kind_ = AdmittedCall::Kind::command;
        if (!by.local && !is_allowed(set, key, by)) return std::unexpected(not_allowed(key));
        return admitted;
    }
    admitted.kind_ = AdmittedCall::Kind::operation;
    const CatalogueService* service = find_service(key.service);
    // Existence comes before permission, so an unknown service, an undeclared operation and an
    // unregistered service all read as not found, whatever the caller was granted.
    if (!service || !service->has_operation(key.operation) || !service_registered(*service))
        return std::unexpected(not_found(name));
    if (!is_allowed(set, key, by)) return std::unexpected(not_allowed(key));
    // An operation without a table entry is still admitted, with a null handler, so that carry_out
    // can tell the page why it does not run.
    if (auto found = operations_.find(key); found != operations_.end())
        admitted.handler_ = &found->second;
    return admitted;
}

void Bridge::carry_out(const AdmittedCall& admitted, CommandCall call, PageReply reply) {
    auto state = app_.lock();
    if (!state) return reply(std::unexpected(not_found(admitted.name())));
    switch (admitted.kind_) {
    case AdmittedCall::Kind::question: {
        // The named call is judged for the caller who asks, so a page learns only about its own
        // permissions.
        auto name = string_arg(call, "cmd");
        if (!name) return reply(std::unexpected(name.error()));
        return reply(nlohmann::json(would_carry_out(*name, admitted.caller())));
    }
    case AdmittedCall::Kind::command: {
        // Empty means that there is no command handler or that it does not know the command; an
        // error from a known command is an answer and is passed on as it is.
        std::optional<CommandReply> answer;
        if (state->command_handler) answer = state->command_handler(call);
        if (!answer) return reply(std::unexpected(not_found(admitted.name())));
        return reply(std::move(*answer));
    }
    case AdmittedCall::Kind::operation:
        break;
    }
    if (!admitted.handler_) {
        // A reason that display_refusal gives goes first; the general refusal is only for when it
        // has none.
        if (auto why = display_refusal(admitted.key_, state->backend->page_platform()))
            return reply(std::unexpected(std::move(*why)));
        return reply(fail(ErrorKind::unsupported, full_operation_name(admitted.key_) +
                                                      " is not supported on this platform"));
    }
    OperationContext context{AppHandle(state), admitted.caller(), state->definition.permissions,
                             state->backend->page_platform(), state_};
    (*admitted.handler_)(context, call, std::move(reply));
}

void Bridge::dispatch(PageCall page_call, PageReply reply) {
    // The caller is moved out here but the call is not: its name is still being read, and its
    // arguments are needed below.
    auto admitted = admit(page_call.call.name, std::move(page_call.caller));
    if (!admitted) return reply(std::unexpected(std::move(admitted).error()));
    carry_out(*admitted, std::move(page_call.call), std::move(reply));
}

bool Bridge::would_carry_out(std::string_view name, const Caller& caller) const {
    auto admitted = admit(name, caller);
    // Stricter than admit for operations: one that is permitted but has no handler gives false.
    // For a command, passing the check is enough.
    return admitted && (admitted->kind_ != AdmittedCall::Kind::operation || admitted->handler_);
}

void Bridge::window_event(const std::string& label, const WindowEvent& event) {
    if (!window_events_.admit(label, event)) return;
    auto state = app_.lock();
    deliver_window_event(state_, state ? state->backend->page_platform() : nullptr, label, event);
}

void Bridge::page_replaced(const std::string& label) {
    // The old document's listeners go first, so that tell_listening works from a state without
    // them.
    forget_listeners(state_, label);
    tell_listening(state_, platform(), label);
}

} // namespace weft::bridge
