#pragma once

#include "weft/error.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace weft {

class AppHandle;

// What the shell asks of a service when the user acts on a file the shell holds (a finished
// download): open it with the desktop's default handler, or show it in its folder. Both answer
// at once whether the request was handed on; `done`, when given, runs once on the main thread
// with the outcome.
class FileActions {
  public:
    virtual Result<void> open_file(const std::string& file_url,
                                   std::function<void(Result<void> outcome)> done) const = 0;
    virtual Result<void> reveal_file(const std::filesystem::path& file) const = 0;

  protected:
    ~FileActions() = default;
};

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

    // The events a service hears. The file actions it carries out for the shell, or null: the
    // first registered service that has them takes the user's requests about downloads.
    virtual const FileActions* file_actions() const { return nullptr; }
};

} // namespace weft
