#pragma once

#include <string_view>

namespace tevlora {

// The exit status of every fatal start-up error.
inline constexpr int FATAL_EXIT_STATUS = 101;

// Writes `message` and a line feed to standard error and ends the process at once with
// FATAL_EXIT_STATUS. Nothing is shown on the screen.
[[noreturn]] void fatal(std::string_view message);

} // namespace tevlora
