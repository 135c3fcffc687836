#pragma once

#include "core/bridge/bridge.hpp"
#include "weft/page_bridge.hpp"

#include <memory>

namespace weft::bridge {

// Answers one request to the bridge's transport, in this order: the method and the address name
// a command; the bridge resolves it and checks the caller (the engine's Origin header and the
// sending window) once; the headers keep to their limits and state the body's length; only then
// is the body read, without blocking and under its limit, and the admitted call carried out. A
// refusal never touches the body. Preflight requests (OPTIONS) are answered at once.
// `respond` is called exactly once. Main thread.
//
// This is the one place where a failure becomes what the page reads: the error's message, with
// the HTTP status of the step that failed.
//
// | step                      | failure                              | status |
// | ------------------------- | ------------------------------------ | ------ |
// | method and address        | a method other than POST             | 405    |
// |                           | no command named                     | 404    |
// | the bridge's check        | not found, not allowed               | 400    |
// | headers                   | over their limits                    | 431    |
// | the body's stated length  | not stated                           | 411    |
// |                           | over the limit                       | 413    |
// | the body                  | unreadable, not as stated, not JSON  | 400    |
// | the call                  | any failure of the call itself       | 400    |
void answer_transport_request(std::shared_ptr<Bridge> bridge, BridgeRequest request,
                              BridgeResponder respond);

// Answers one call that came as a message through the web-process channel (call_message.hpp),
// with the same steps, texts and statuses after the first: the envelope is read; the bridge
// checks the name and the caller, whose origin is the envelope's (the engine's, as the channel
// read it from the calling frame) and never one of the page's headers; only then are the
// headers and the body read, under the same limits. An unreadable message is refused with 400.
// `respond` is called exactly once. Main thread.
void answer_channel_call(std::shared_ptr<Bridge> bridge, BridgeMessage message,
                         BridgeResponder respond);

} // namespace weft::bridge
