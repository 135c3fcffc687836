/*
 * Creates the window and tests the result in place; on failure the message is flushed before the
 * exit is requested.
 */
#include "updates/main_window.hpp"

#include <cstdio>

namespace tevlora::updates {

void open_main_window(const weft::AppHandle& app, const weft::WindowEntry& main_window) {
    auto created = app.create_window(main_window);
    if (created) return;
    std::fprintf(stderr, "Failed to open the main window: %s\n", created.error().message.c_str());
    std::fflush(stderr);
    app.exit(1);
}

} // namespace tevlora::updates
