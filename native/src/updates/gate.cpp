#include "updates/gate.hpp"

#include "updates/main_window.hpp"
#include "weft/runtime.hpp"

namespace tevlora::updates {

void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window) {
    weft::spawn(run_update_gate(std::move(app), std::move(main_window)));
}

asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window) {
    open_main_window(app, main_window);
    co_return;
}

} // namespace tevlora::updates
