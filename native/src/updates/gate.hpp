#pragma once

#include "updates/manifest.hpp"
#include "updates/update_source.hpp"
#include "weft/app.hpp"
#include "weft/semver.hpp"

#include <asio/awaitable.hpp>

namespace tevlora::updates {

// Starts the update gate as a detached background task and returns at once.
void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window, UpdateSource source);

// The gate task: fetches the update manifest once, then opens the main window or, when a newer
// version is published, puts up the upgrade prompt instead.
asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window,
                                      UpdateSource source);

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
