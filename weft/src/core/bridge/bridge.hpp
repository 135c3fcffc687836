#pragma once

#include "core/bridge/operations.hpp"
#include "weft/catalogue.hpp"

#include <memory>

namespace weft::detail {
class AppState;
}

namespace weft::bridge {

// The name of the bridge's own question "would this call be carried out for me?", which the
// dialog script asks before it replaces the page's own dialogs.
inline constexpr std::string_view permits_query = "weft:permits";

// Receives every page call, checks it against the permission set and carries it out: service
// operations by the built-in operation table, application commands by the command handler.
class Bridge {
  public:
    explicit Bridge(std::weak_ptr<detail::AppState> app);

    // Main thread. `reply` is called exactly once, now or later.
    void dispatch(PageCall call, PageReply reply);

    // Whether a call of `name` by `caller` passes the check and this platform can carry it out.
    bool would_carry_out(std::string_view name, const Caller& caller) const;

    // Why a call of `name` by `caller` is refused, or nothing when it may go ahead. Needs nothing
    // of the call's arguments, so a refused call's body is never read.
    std::optional<std::string> refusal_for(std::string_view name, const Caller& caller) const;

  private:
    std::optional<std::string> refusal(const OperationKey& key, std::string_view name,
                                       const Caller& caller) const;
    bool service_registered(const CatalogueService& service) const;

    std::weak_ptr<detail::AppState> app_;
    OperationTable operations_;
    BridgeState state_;
};

} // namespace weft::bridge
