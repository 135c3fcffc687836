#pragma once

#include "updates/manifest.hpp"
#include "updates/update_source.hpp"
#include "weft/app.hpp"
#include "weft/completion.hpp"
#include "weft/semver.hpp"

#include <asio/awaitable.hpp>

namespace tevlora::updates {

// Starts the update gate as a detached background task on the outcome of an update check
// already under way (update_check.hpp), so that its network exchange has run beside the shell's
// and the engine's set-up, and returns at once. The gate decides once the outcome is in.
void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window, UpdateSource source,
                       weft::Completion<ManifestResult> check);

// Runs `task` as the detached gate task on the background runtime. An exception that escapes
// it fails open, as any failure of the check does: the main window opens.
void spawn_gate_task(weft::AppHandle app, weft::WindowEntry main_window,
                     asio::awaitable<void> task);

// The gate task: awaits the check's outcome, then opens the main window or, when a newer
// version is published, puts up the upgrade prompt instead.
asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window,
                                      UpdateSource source, weft::Completion<ManifestResult> check);

// What the gate does with the outcome of the update check: a failed check opens the main
// window without a word, a published version that ranks above the running one puts up the
// upgrade prompt (and the main window never opens), anything else opens the main window.
// Returns once the window or the prompt has been asked of the main thread.
void pass_update_gate(const weft::AppHandle& app, const weft::WindowEntry& main_window,
                      const UpdateSource& source, const ManifestResult& latest);

// True only when `latest` ranks strictly above `running` by Semantic Versioning precedence;
// build metadata takes no part.
bool is_upgrade_required(const weft::Version& latest, const weft::Version& running);

// Has the main window created from its entry and returns at once. Should that fail, writes
// one line to standard error and ends the program with exit code 1.
void open_main_window(const weft::AppHandle& app, const weft::WindowEntry& main_window);

} // namespace tevlora::updates
