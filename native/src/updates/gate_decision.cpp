/*
 * Turns the update check's outcome into one of two actions, opening the main window or showing the
 * upgrade prompt.
 */
#include "updates/gate_decision.hpp"

#include "updates/main_window.hpp"
#include "updates/upgrade_prompt.hpp"
#include "updates/version_decision.hpp"

namespace tevlora::updates {

void pass_update_gate(const weft::AppHandle& app, const weft::WindowEntry& main_window,
                      const ManifestResult& latest) {
    if (!latest) {
        // The gate fails open: the failure is dropped unseen.
        open_main_window(app, main_window);
        return;
    }
    // From here latest holds a release: with 1.2.0 running, a published 1.2.0 or 1.1.9 opens the
    // window and 1.3.0 prompts.
    const weft::Version& running = app.package_info().version;
    if (is_upgrade_required(latest->version, running)) {
        show_upgrade_prompt(app, latest->version, running, latest->notes);
        return;
    }
    open_main_window(app, main_window);
}

} // namespace tevlora::updates
