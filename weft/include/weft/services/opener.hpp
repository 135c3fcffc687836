#pragma once

#include "weft/service.hpp"

namespace weft {

struct OpenerOptions {
    // Take over clicks on new-window links in every page and open them with the default handler.
    bool handle_link_clicks = false;
};

// Opens URLs and files with the desktop's default handlers.
class Opener : public Service {
  public:
    explicit Opener(OpenerOptions options = {}) : options_(options) {}
    std::string_view name() const override { return "opener"; }
    const OpenerOptions& options() const { return options_; }

  private:
    OpenerOptions options_;
};

} // namespace weft
