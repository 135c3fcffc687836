#pragma once

#include "await_completion.hpp"
#include "updates/gate.hpp"
#include "updates/manifest.hpp"
#include "updates/update_source.hpp"

#include <asio/awaitable.hpp>
#include <memory>
#include <mutex>
#include <optional>

namespace tevlora::updates {

// An update check that runs on the background runtime from the moment it is started, so that
// its proxy lookup, module load, connection and TLS hand-shake go on beside the shell's and the
// engine's set-up. It only fetches: it decides nothing and shows nothing. The gate, started by
// the start-up hook, awaits its outcome and decides.
class PendingCheck {
  public:
    // Starts the check (check_for_update) at once and returns.
    static std::shared_ptr<PendingCheck> start(ProxyLookup lookup, UpdateSource source);

    // The check's outcome, once it is in. Awaited once.
    asio::awaitable<ManifestResult> outcome();

    // Used by start(); the check is shared between its task and its awaiter.
    PendingCheck() = default;

  private:
    void settle(ManifestResult result);
    void when_settled(Completion<ManifestResult> done);

    std::mutex mutex_;
    std::optional<ManifestResult> result_;
    Completion<ManifestResult> waiting_;
};

} // namespace tevlora::updates
