/*
 * Takes page calls from the custom scheme and from the message channel and answers each with a
 * status, headers and a body. Both entry points turn their input into an IncomingCall for
 * answer_call, which has the bridge admit the call before it reads headers or body. Results and
 * failures pass through the same answer builder. The responder is moved from step to step, so a
 * branch that uses it must end there.
 */
#include "core/bridge/transport.hpp"

#include "core/bridge/bridge_request.hpp"
#include "core/bridge/call_message.hpp"
#include "core/bridge/incoming_call.hpp"

#include <memory>

namespace weft::bridge {
namespace {

// Changing one limit of a pair without the other stops the build.
static_assert(max_call_body_bytes == max_argument_bytes && max_call_headers == max_header_count);

BridgeAnswer answer(unsigned status, std::string content_type, std::string body,
                    std::string_view origin) {
    BridgeAnswer out{status, std::move(content_type), std::move(body), {}};
    // Every caller may read its own answer; what it may call is decided by the check alone.
    if (!origin.empty()) {
        // The answer names the one origin it is meant for, so Vary keeps a cache from reusing it
        // for another. Without an origin none of these headers is sent.
        out.headers = {{"Access-Control-Allow-Origin", std::string(origin)},
                       {"Access-Control-Allow-Methods", "POST"},
                       {"Access-Control-Allow-Headers", "*"},
                       {"Vary", "Origin"}};
    }
    out.headers.emplace_back("Cache-Control", "no-store");
    return out;
}

// What the page reads of a failure: its message, as plain text.
BridgeAnswer failure(unsigned status, const Error& error, std::string_view origin) {
    return answer(status, "text/plain; charset=utf-8", error.message, origin);
}

// The page's promise settles with the reply: a JSON value, or the failure as a 400 answer.
PageReply reply_through(BridgeResponder respond, std::string origin) {
    return [respond = std::move(respond), origin = std::move(origin)](CommandReply reply) {
        if (!reply) return respond(failure(400, reply.error(), origin));
        // Invalid UTF-8 in a string is replaced, because the default handler would throw here and
        // leave the page without its reply.
        respond(answer(200, "application/json",
                       reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       origin));
    };
}

} // namespace

// Every call, from either way in: its name, the bridge's check, its header fields, its body, the
// call itself.
void answer_call(const std::shared_ptr<Bridge>& bridge, IncomingCall call,
                 BridgeResponder respond) {
    // Copied before the caller is moved into admit, since every later answer still needs it.
    const std::string origin = call.caller.origin;
    if (!call.name) {
        const auto kind = call.name.error().kind;
        return respond(failure(kind == ErrorKind::unsupported ? 405
                               : kind == ErrorKind::not_found ? 404
                                                              : 400,
                               call.name.error(), origin));
    }
    auto admitted = bridge->admit(*call.name, std::move(call.caller));
    if (!admitted) return respond(failure(400, admitted.error(), origin));
    // A call with its arguments in the address ends here, with neither headers nor body read.
    if (admitted->arguments_in_address())
        return bridge->carry_out(*admitted, {admitted->name(), query_arguments(call.query), {}},
                                 reply_through(std::move(respond), origin));

    // Only now is the content read.
    auto fields = call.read_headers();
    if (!fields) return respond(failure(400, fields.error(), origin));
    auto read = read_call_headers(*fields);
    if (!read) return respond(failure(431, read.error(), origin));
    auto head = decode_call_head(*read);
    if (!head)
        return respond(
            failure(head.error().kind == ErrorKind::too_large ? 413 : 411, head.error(), origin));

    // Kept apart because `head` is moved into the closure below, before the size is used.
    const std::size_t body_size = head->body_size;
    // May run after this function has returned, so it owns all it needs, and the shared pointer
    // keeps the bridge alive until then. It moves `head` and `respond` out of itself, so it can
    // run only once.
    auto carry_out = [bridge, admitted = std::move(*admitted), head = std::move(*head),
                      respond = std::move(respond), origin](BodyBytes body) mutable {
        if (!body)
            return respond(failure(400,
                                   {body.error().kind, "the call's arguments could not be read: " +
                                                           body.error().message},
                                   origin));
        auto call = decode_call_body(admitted.name(), std::move(head), *body);
        if (!call) return respond(failure(400, call.error(), origin));
        bridge->carry_out(admitted, std::move(*call), reply_through(std::move(respond), origin));
    };
    // A stated length of zero needs no reader, so such a call works even on a platform that reads
    // no bodies.
    if (body_size == 0) return carry_out(std::vector<std::uint8_t>{});
    // Passed on as a failed body, so the page gets the same 400 answer as for a failed read.
    if (!call.read_body)
        return carry_out(fail(ErrorKind::unsupported, "this platform reads no bodies"));
    call.read_body(body_size, std::move(carry_out));
}

// A preflight request never reaches the bridge: its answer only lets the engine send the real
// POST, which is then checked as a call of its own.
void answer_transport_request(std::shared_ptr<Bridge> bridge, BridgeRequest request,
                              BridgeResponder respond) {
    // Preflight requests are answered at once.
    if (request.method == "OPTIONS")
        return respond(answer(204, "text/plain", "", header_value(request.headers, "Origin")));
    answer_call(bridge, call_of_request(std::move(request)), std::move(respond));
}

void answer_channel_call(std::shared_ptr<Bridge> bridge, BridgeMessage message,
                         BridgeResponder respond) {
    answer_call(bridge, call_of_message(std::move(message)), std::move(respond));
}

} // namespace weft::bridge
