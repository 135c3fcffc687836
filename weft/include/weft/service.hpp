#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace weft {

class AppHandle;

// A service registered with the shell. Services are set up in the order of registration when
// the application is built; their state stays reachable through the app handle.
class Service {
  public:
    virtual ~Service() = default;

    virtual std::string_view name() const = 0;

    // Scripts injected at document start into every page of every web view.
    virtual std::vector<std::string> page_scripts() const { return {}; }

    // Called on the main thread while the application is built, before the event loop runs.
    virtual void setup(const AppHandle&) {}
};

} // namespace weft
