#pragma once

#include "weft/app.hpp"

namespace tevlora::updates {

// Creates the main window from its entry. On failure writes one line to standard error and
// ends the program with exit code 1.
void open_main_window(const weft::AppHandle& app, const weft::WindowEntry& main_window);

} // namespace tevlora::updates
