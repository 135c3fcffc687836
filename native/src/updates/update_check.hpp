#pragma once

#include "updates/manifest.hpp"
#include "updates/update_source.hpp"
#include "weft/completion.hpp"
#include "weft/proxy.hpp"

#include <asio/awaitable.hpp>
#include <functional>
#include <string>

namespace tevlora::updates {

// The update check fetches and decides nothing: it asks the desktop for the manifest address's
// proxy, then fetches the manifest that way. The gate (gate.hpp) decides on its outcome.

// How the check asks the desktop which proxies an address goes through: `done` runs once, on
// any thread.
using ProxyLookup = std::function<void(const std::string& url, weft::ProxyLookupDone done)>;

// Starts the update check on the background runtime and returns at once, so that its proxy
// lookup, module load, connection and TLS hand-shake go on beside the shell's and the engine's
// set-up. The check completes `outcome`; one that fails in any way, an exception included,
// completes it with a failure.
void start_update_check(ProxyLookup lookup, UpdateSource source,
                        weft::Completion<ManifestResult> outcome);

// The update check, within the source's one time limit: asks the desktop which proxy the
// manifest address goes through, then fetches the manifest that way. A failed lookup means a
// direct connection; a lookup still unanswered when the time is up fails the check.
asio::awaitable<ManifestResult> check_for_update(ProxyLookup lookup, UpdateSource source);

} // namespace tevlora::updates
