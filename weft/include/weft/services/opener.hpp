#pragma once

#include "weft/app.hpp"
#include "weft/error.hpp"
#include "weft/service.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace weft {

struct OpenerOptions {
    // Take over clicks on new-window links in every page and open them with the default handler.
    bool handle_link_clicks = false;
};

// Opens URLs and files with the desktop's default handlers.
class Opener : public Service {
  public:
    explicit Opener(OpenerOptions options = {}) : options_(std::move(options)) {}
    std::string_view name() const override { return "opener"; }
    // With `handle_link_clicks`: the link-click handling script.
    std::vector<std::string> page_scripts() const override;
    void setup(const AppHandle& app) override;

    const OpenerOptions& options() const { return options_; }

    // Hands `url` to the desktop's default handler for its scheme without waiting for it. The
    // URL must be absolute (start with a scheme) and hold no white space or control
    // characters. Fails at once when the URL is refused or nothing takes it; otherwise `done`,
    // when given, runs once on the main thread with the outcome: the handler was started, or
    // the hand-off failed or the desktop did not answer in time. From any thread.
    Result<void> open_url(std::string_view url,
                          std::function<void(Result<void> outcome)> done = {}) const;

    // Shows an existing file or folder, given by its absolute path, in the file manager; where
    // no file manager answers, opens the folder that holds it. From any thread.
    Result<void> reveal_path(const std::filesystem::path& path) const;

  private:
    OpenerOptions options_;
    std::weak_ptr<detail::AppState> app_; // weak: the application owns its services
};

} // namespace weft
