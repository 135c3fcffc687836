#pragma once

#include "core/bridge/bridge.hpp"
#include "core/bridge/incoming_call.hpp"
#include "weft/page_bridge.hpp"

#include <memory>

namespace weft::bridge {

// Answers one page call (incoming_call.hpp), whichever way it came, in this order: its name; the
// bridge resolves it and checks the caller (the engine's origin and the sending window) once;
// the header fields are read, keep to their limits and state the body's length; only then is
// the body read, without blocking and under its limit, and the admitted call carried out. A
// refusal never touches the content. `respond` is called exactly once. Main thread.
//
// This is the one place where a failure becomes what the page reads: the error's message, with
// the HTTP status of the step that failed.
//
// | step                      | failure                              | status |
// | ------------------------- | ------------------------------------ | ------ |
// | the name                  | a scheme request other than POST     | 405    |
// |                           | no command named                     | 404    |
// |                           | an unreadable message                | 400    |
// | the bridge's check        | not found, not allowed               | 400    |
// | header fields             | an unreadable message                | 400    |
// |                           | over their limits                    | 431    |
// | the body's stated length  | not stated                           | 411    |
// |                           | over the limit                       | 413    |
// | the body                  | unreadable, not as stated, not JSON  | 400    |
// | the call                  | any failure of the call itself       | 400    |
void answer_call(const std::shared_ptr<Bridge>& bridge, IncomingCall call, BridgeResponder respond);

// A request to the bridge's custom scheme, as answer_call answers it; preflight requests
// (OPTIONS) are answered at once.
void answer_transport_request(std::shared_ptr<Bridge> bridge, BridgeRequest request,
                              BridgeResponder respond);

// A call that came as a message through the web-process channel (call_message.hpp), as
// answer_call answers it: its origin is the envelope's (the engine's, as the channel read it
// from the calling frame) and never one of the page's headers.
void answer_channel_call(std::shared_ptr<Bridge> bridge, BridgeMessage message,
                         BridgeResponder respond);

} // namespace weft::bridge
