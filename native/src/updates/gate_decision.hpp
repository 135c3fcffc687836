#pragma once

#include "updates/manifest.hpp"
#include "weft/app.hpp"

namespace tevlora::updates {

// What the gate does with the outcome of the update check: a failed check opens the main
// window without a word, a published version that ranks above the running one puts up the
// upgrade prompt (and the main window never opens), anything else opens the main window.
// Returns once the window exists or the prompt has been handed to the dialog service.
void pass_update_gate(const weft::AppHandle& app, const weft::WindowEntry& main_window,
                      const ManifestResult& latest);

} // namespace tevlora::updates
