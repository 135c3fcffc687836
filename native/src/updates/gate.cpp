// The update gate, the whole of a start's story after the event loop is ready: await the
// update check's outcome, compare versions, then either put up the upgrade prompt or open the
// main window.
#include "updates/gate.hpp"

#include "await_completion.hpp"
#include "runtime.hpp"
#include "updates/upgrade_prompt.hpp"
#include "weft/startup_marks.hpp"

#include <asio/co_spawn.hpp>
#include <cstdio>
#include <exception>

namespace tevlora::updates {

void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window, UpdateSource source,
                       weft::Completion<ManifestResult> check) {
    auto task = run_update_gate(app, main_window, std::move(source), std::move(check));
    spawn_gate_task(std::move(app), std::move(main_window), std::move(task));
}

void spawn_gate_task(weft::AppHandle app, weft::WindowEntry main_window,
                     asio::awaitable<void> task) {
    asio::co_spawn(
        runtime(), std::move(task),
        [app = std::move(app), main_window = std::move(main_window)](std::exception_ptr escaped) {
            if (escaped) open_main_window(app, main_window);
        });
}

asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window,
                                      UpdateSource source, weft::Completion<ManifestResult> check) {
    // Not a temporary inside the co_await: GCC 12 mishandles those.
    auto outcome = await_completion(std::move(check));
    ManifestResult latest = co_await std::move(outcome);
    weft::mark_startup("gate has the outcome");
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
    // The outcome comes from the main thread, where the window is made.
    app.create_window(main_window).receive([app](weft::Result<void> created) {
        if (created) return;
        std::fprintf(stderr, "Failed to open the main window: %s\n",
                     created.error().message.c_str());
        std::fflush(stderr);
        app.exit(1);
    });
}

} // namespace tevlora::updates
