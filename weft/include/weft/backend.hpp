#pragma once

#include "weft/definition.hpp"
#include "weft/error.hpp"

#include <functional>
#include <string>

namespace weft {

// What the core needs from a platform: an event loop on the main thread, a way to post work to
// it from any thread, and windows with a web view each.
class Backend {
  public:
    struct Events {
        std::function<void(const std::string& label)> window_closed;
    };

    virtual ~Backend() = default;

    // Connects to the display and prepares the engine. Fails when the platform is unusable.
    virtual Result<void> init(const AppDefinition& definition,
                              std::vector<std::string> page_scripts, Events events) = 0;

    // Runs the event loop, calling `ready` once at its first iteration. Returns the exit code
    // passed to quit().
    virtual int run(std::function<void()> ready) = 0;

    // Thread-safe: queues `work` for the main thread.
    virtual void post(std::function<void()> work) = 0;

    // Main thread only.
    virtual Result<void> create_window(const WindowEntry& entry) = 0;
    virtual void quit(int code) = 0;
};

} // namespace weft
