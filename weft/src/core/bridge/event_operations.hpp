#pragma once

// The event service: pages' listeners and the events they send. Handlers in
// event_operations.cpp.
#include "core/bridge/service_declaration.hpp"

namespace weft::bridge {

inline constexpr DeclaredOperation event_operations[] = {
    by_default("emit"),
    by_default("emit_to"),
    by_default("listen"),
    by_default("unlisten"),
};
inline constexpr DeclaredService event_service{"event", event_operations};

} // namespace weft::bridge
