#pragma once

#include "weft/app.hpp"

#include <asio/awaitable.hpp>

namespace tevlora::updates {

// Starts the update gate as a detached background task and returns at once.
void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window);

// The gate task: fetches the update manifest once, then opens the main window or, when a newer
// version is published, puts up the upgrade prompt instead.
asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window);

} // namespace tevlora::updates
