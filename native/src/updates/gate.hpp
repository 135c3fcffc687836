#pragma once

#include "updates/manifest.hpp"
#include "updates/update_source.hpp"
#include "weft/app.hpp"
#include "weft/semver.hpp"

#include <asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <string>

namespace tevlora::updates {

class PendingCheck;

// How the update check asks the desktop which proxies an address goes through: `done` runs
// once, on any thread.
using ProxyLookup = std::function<void(const std::string& url, weft::ProxyLookupDone done)>;

// The desktop's answer through the app handle; it comes from the main thread.
ProxyLookup proxy_lookup_through(weft::AppHandle app);

// Starts the update gate as a detached background task and returns at once: the check starts
// now, through the app handle.
void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window, UpdateSource source);

// Starts the update gate on a check that is already under way (update_check.hpp), so that its
// network exchange has run beside the shell's and the engine's set-up. The gate decides once
// the check's outcome is in, exactly as with a check started here.
void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window, UpdateSource source,
                       std::shared_ptr<PendingCheck> check);

// Runs `task` as the detached gate task on the background runtime. An exception that escapes
// it fails open, as any failure of the check does: the main window opens.
void spawn_gate_task(weft::AppHandle app, weft::WindowEntry main_window,
                     asio::awaitable<void> task);

// The gate task: checks for an update once, then opens the main window or, when a newer
// version is published, puts up the upgrade prompt instead.
asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window,
                                      UpdateSource source, std::shared_ptr<PendingCheck> check);

// The update check, within the source's one time limit: asks the desktop which proxy the
// manifest address goes through, then fetches the manifest that way. A failed lookup means a
// direct connection; a lookup still unanswered when the time is up fails the check.
asio::awaitable<ManifestResult> check_for_update(ProxyLookup lookup, UpdateSource source);
asio::awaitable<ManifestResult> check_for_update(weft::AppHandle app, UpdateSource source);

// What the gate does with the outcome of the update check: a failed check opens the main
// window without a word, a published version that ranks above the running one puts up the
// upgrade prompt (and the main window never opens), anything else opens the main window.
// Returns once the window exists or the prompt has been handed to the dialog service.
void pass_update_gate(const weft::AppHandle& app, const weft::WindowEntry& main_window,
                      const UpdateSource& source, const ManifestResult& latest);

// True only when `latest` ranks strictly above `running` by Semantic Versioning precedence;
// build metadata takes no part.
bool is_upgrade_required(const weft::Version& latest, const weft::Version& running);

// Creates the main window from its entry. On failure writes one line to standard error and
// ends the program with exit code 1.
void open_main_window(const weft::AppHandle& app, const weft::WindowEntry& main_window);

} // namespace tevlora::updates
