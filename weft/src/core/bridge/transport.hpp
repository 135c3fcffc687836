#pragma once

#include "core/bridge/bridge.hpp"
#include "weft/page_bridge.hpp"

#include <memory>

namespace weft::bridge {

// Answers one request to the bridge's transport, in this order: the method and the address name
// a command; the caller (the engine's Origin header and the sending window) may call it; the
// headers keep to their limits and state the body's length; only then is the body read, without
// blocking and under its limit, and the call carried out. A refusal never touches the body.
// Preflight requests (OPTIONS) are answered at once. `respond` is called exactly once.
// Main thread.
void answer_transport_request(std::shared_ptr<Bridge> bridge, BridgeRequest request,
                              BridgeResponder respond);

} // namespace weft::bridge
