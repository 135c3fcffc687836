#pragma once

#include "core/bridge/operations.hpp"
#include "core/bridge/window_events.hpp"
#include "weft/catalogue.hpp"

#include <memory>

namespace weft::detail {
class AppState;
}

namespace weft::bridge {

// The name of the bridge's own question "would this call be carried out for me?", which the
// dialog script asks before it replaces the page's own dialogs.
inline constexpr std::string_view permits_query = "weft:permits";

class Bridge;

// A call that has passed the bridge's check: what its name resolved to and the caller it was
// checked for. Only Bridge::admit makes one, and Bridge::carry_out takes nothing else.
class AdmittedCall {
  public:
    const std::string& name() const { return name_; }
    const Caller& caller() const { return caller_; }
    // The bridge's own question takes its arguments from the address's query; every other call
    // from the request's body.
    bool arguments_in_address() const { return kind_ == Kind::question; }

  private:
    friend class Bridge;
    enum class Kind {
        question,  // permits_query
        command,   // an application command, for the command handler
        operation, // an operation of a service in the catalogue
    };

    Kind kind_ = Kind::command;
    std::string name_;
    OperationKey key_;
    // For an operation: its entry in the operation table, or null when this platform does not
    // carry it out.
    const Operation* handler_ = nullptr;
    Caller caller_;
};

// Receives every page call, resolves its name once, checks it once against the permission set
// and carries it out: service operations by the built-in operation table, application commands
// by the command handler, and its own question.
class Bridge {
  public:
    explicit Bridge(std::weak_ptr<detail::AppState> app,
                    WindowEventFilter::Clock clock = &std::chrono::steady_clock::now);

    // Main thread. Resolves `name` and checks a call of it by `caller`: an admitted call, or the
    // refusal the page reads ("Command <name> not found", "Command <name> not allowed by ACL").
    // Needs nothing of the call's arguments, so a refused call's body is never read.
    Result<AdmittedCall> admit(std::string_view name, Caller caller) const;

    // Main thread. Carries out an admitted call with its arguments, `call`, whose name is the
    // admitted one. `reply` is called exactly once, now or later.
    void carry_out(const AdmittedCall& admitted, CommandCall call, PageReply reply);

    // Main thread. Both at once, for a call whose arguments are at hand.
    void dispatch(PageCall call, PageReply reply);

    // Whether a call of `name` by `caller` passes the check and this platform can carry it out.
    bool would_carry_out(std::string_view name, const Caller& caller) const;

    // Main thread: what the services hold per window, and the user's menu activations.
    void window_opened(const std::string& label);
    void window_closed(const std::string& label);
    void menu_activated(std::uint64_t item, const std::string& window);
    // Main thread: the user acted on the tray icon of resource `key`.
    void tray_input(std::uint32_t key, TrayInput input);

    // What the services hold, for tests and diagnostics.
    const BridgeState& state() const { return state_; }

    // Main thread: hands what happened to window `label` to the pages that listen for it, unless
    // it is no news (WindowEventFilter). After Destroyed the window's listeners are gone.
    void window_event(const std::string& label, const WindowEvent& event);

    // Main thread: the web view `label` shows a new document; its listeners are forgotten.
    void page_replaced(const std::string& label);

  private:
    // Hands the menu model's changes to the platform that shows the menus.
    class MenuPlatform final : public menus::MenuObserver {
      public:
        explicit MenuPlatform(std::weak_ptr<detail::AppState> app) : app_(std::move(app)) {}
        void inserted(menus::NodeKey parent, std::size_t position, const MenuEntry& entry) override;
        void removed(menus::NodeKey parent, std::size_t position) override;
        void changed(const MenuEntry& entry) override;

      private:
        PagePlatform* platform() const;
        std::weak_ptr<detail::AppState> app_;
    };
    PagePlatform* platform() const;

    bool service_registered(const CatalogueService& service) const;

    std::weak_ptr<detail::AppState> app_;
    OperationTable operations_;
    MenuPlatform menu_platform_;
    BridgeState state_;
    WindowEventFilter window_events_;
};

} // namespace weft::bridge
