#pragma once

#include "chrome/window_journeys.hpp"
#include "weft/app.hpp"
#include "weft/backend.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace weft::bridge {
class Bridge;
}

namespace weft::detail {

// Everything the running application owns. Shared by every app handle.
class AppState {
  public:
    AppDefinition definition;
    std::vector<std::shared_ptr<Service>> services;
    CommandHandler command_handler;
    std::unique_ptr<Backend> backend;
    Executor executor;
    std::thread::id main_thread;
    std::atomic<bool> loop_running{false};
    std::size_t open_windows = 0; // main thread only
    // Labels of the windows created from entries that are open, oldest first; main thread only.
    std::vector<std::string> window_order;
    // The journeys of the open windows' chrome, by label, with their presenters; main thread
    // only. Made when the backend has made a window, gone when it closes or the loop ends.
    std::map<std::string, chrome::AttachedJourneys> window_journeys;
    // The page command bridge; it holds this state weakly. Set before the event loop runs.
    std::shared_ptr<bridge::Bridge> bridge;

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
};

} // namespace weft::detail
