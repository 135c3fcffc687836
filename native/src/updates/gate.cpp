#include "updates/gate.hpp"

#include "updates/gate_decision.hpp"
#include "updates/manifest.hpp"
#include "weft/runtime.hpp"

namespace tevlora::updates {

void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window) {
    weft::spawn(run_update_gate(std::move(app), std::move(main_window)));
}

asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window) {
    ManifestResult latest = co_await fetch_latest_release();
    pass_update_gate(app, main_window, latest);
}

} // namespace tevlora::updates
