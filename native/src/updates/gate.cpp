// The update gate, the whole of a start's story after the event loop is ready: fetch the
// manifest, compare versions, then either put up the upgrade prompt or open the main window.
#include "updates/gate.hpp"

#include "updates/upgrade_prompt.hpp"
#include "weft/runtime.hpp"

#include <cstdio>

namespace tevlora::updates {

void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window, UpdateSource source) {
    weft::spawn(run_update_gate(std::move(app), std::move(main_window), std::move(source)));
}

asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window,
                                      UpdateSource source) {
    // Not a temporary inside the co_await: GCC 12 mishandles those.
    auto fetch = fetch_latest_release(source);
    ManifestResult latest = co_await std::move(fetch);
    pass_update_gate(app, main_window, source, latest);
}

void pass_update_gate(const weft::AppHandle& app, const weft::WindowEntry& main_window,
                      const UpdateSource& source, const ManifestResult& latest) {
    if (!latest) {
        // The gate fails open: the failure is dropped unseen.
        open_main_window(app, main_window);
        return;
    }
    const weft::Version& running = app.package_info().version;
    if (is_upgrade_required(latest->version, running)) {
        show_upgrade_prompt(app, source, latest->version, running, latest->notes);
        return;
    }
    open_main_window(app, main_window);
}

bool is_upgrade_required(const weft::Version& latest, const weft::Version& running) {
    return weft::compare_precedence(latest, running) > 0;
}

void open_main_window(const weft::AppHandle& app, const weft::WindowEntry& main_window) {
    auto created = app.create_window(main_window);
    if (created) return;
    std::fprintf(stderr, "Failed to open the main window: %s\n", created.error().message.c_str());
    std::fflush(stderr);
    app.exit(1);
}

} // namespace tevlora::updates
