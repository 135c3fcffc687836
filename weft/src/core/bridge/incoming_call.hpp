#pragma once

// A page call in the one shape that the transport takes, whichever way it came: a request to
// the custom scheme (call_of_request) or a message through the web-process channel
// (call_of_message). Both are read the same way: first what the bridge decides on, the caller
// and the called name, without the call's content; the content (the header fields, then the
// body) only once the bridge has admitted the call. Reading is pure: nothing here answers.

#include "core/bridge/bridge_request.hpp"
#include "weft/page_bridge.hpp"
#include "weft/permissions.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace weft::bridge {

// Reads a call's body without blocking and calls `done` once: with the bytes, or with an error
// when the body holds more than `limit` bytes or cannot be read. Called at most once.
using BodyReader = std::function<void(std::size_t limit, std::function<void(BodyBytes)> done)>;

struct IncomingCall {
    // The origin as the engine has it (the scheme's Origin header, the channel's calling frame),
    // and the window whose web view sent the call. The origin is empty when the call could not
    // be read at all.
    Caller caller;
    // The called name, or why none could be read: unsupported (a scheme request that is no
    // POST), not found (an address that names no command), invalid input (an unreadable
    // message).
    Result<std::string> name;
    // The address's query, from its "?": the arguments of the bridge's own question.
    std::string query;
    // After the check, at most once: the header fields, views that live as long as this call, or
    // why they could not be read (invalid input).
    std::function<Result<HeaderViews>()> read_headers;
    // After the header fields were read.
    BodyReader read_body;
};

// A request to the bridge's custom scheme, ipc://localhost/<name>, as the engine hands it over.
IncomingCall call_of_request(BridgeRequest request);

// A call message of the web-process channel (call_message.hpp), untrusted bytes.
IncomingCall call_of_message(BridgeMessage message);

} // namespace weft::bridge
