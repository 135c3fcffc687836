#pragma once

#include "app_state.hpp"
#include "weft/app.hpp"

#include <memory>

namespace weft::detail {

// Lets the shell's own services reach the application state behind a handle.
struct HandleAccess {
    static const std::shared_ptr<AppState>& state(const AppHandle& app) { return app.state_; }
};

} // namespace weft::detail
