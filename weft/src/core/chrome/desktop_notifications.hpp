#pragma once

#include <cstddef>

namespace weft::chrome {

// The pages' desktop notifications are sent once the session bus is known. At most this many
// wait for it; a page that makes more meanwhile loses them, as on a desktop without a
// notification server.
inline constexpr std::size_t max_notifications_waiting_for_bus = 100;

// Whether one more notification may wait for the bus while `waiting` do.
inline bool may_wait_for_bus(std::size_t waiting) {
    return waiting < max_notifications_waiting_for_bus;
}

} // namespace weft::chrome
