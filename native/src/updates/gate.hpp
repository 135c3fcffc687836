#pragma once

#include "weft/app.hpp"

#include <asio/awaitable.hpp>

namespace tevlora::updates {

// Starts the update gate as a detached background task and returns at once.
void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window);

// The gate task: decides whether the main window may open.
asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window);

} // namespace tevlora::updates
