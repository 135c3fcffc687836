#pragma once

#include <chrono>

namespace weft {

// How long a hand-off of a URL to the desktop's default handler waits before the caller is told
// it failed. Starting a program is quick; an application started through D-Bus answers once it
// is up.
inline constexpr std::chrono::milliseconds launch_bound{5000};

// How long showing a file in the file manager waits for the desktop before it gives up.
inline constexpr std::chrono::milliseconds reveal_bound{3000};

} // namespace weft
