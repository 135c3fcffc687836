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

// Opens URLs and files with the desktop's default handlers, for pages, for the program and for
// the shell's downloads.
class Opener : public Service, private FileActions {
  public:
    explicit Opener(OpenerOptions options = {}) : options_(std::move(options)) {}
    std::string_view name() const override { return "opener"; }
    // With `handle_link_clicks`: the link-click handling script.
    std::vector<std::string> page_scripts() const override;
    void setup(const AppHandle& app) override;
    const FileActions* file_actions() const override { return this; }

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
    Result<void> open_file(const std::string& file_url,
                           std::function<void(Result<void> outcome)> done) const override {
        return open_url(file_url, std::move(done));
    }
    Result<void> reveal_file(const std::filesystem::path& file) const override {
        return reveal_path(file);
    }

    OpenerOptions options_;
    std::weak_ptr<detail::AppState> app_; // weak: the application owns its services
};

} // namespace weft
