#include "core/bridge/transport.hpp"

#include "core/bridge/bridge_request.hpp"
#include "core/bridge/call_message.hpp"

#include <memory>

namespace weft::bridge {
namespace {

static_assert(max_call_body_bytes == max_argument_bytes && max_call_headers == max_header_count);

BridgeAnswer answer(unsigned status, std::string content_type, std::string body,
                    std::string_view origin) {
    BridgeAnswer out{status, std::move(content_type), std::move(body), {}};
    // Every caller may read its own answer; what it may call is decided by the check alone.
    if (!origin.empty()) {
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
        respond(answer(200, "application/json",
                       reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       origin));
    };
}

Caller caller_of(const BridgeRequest& request) {
    Caller caller;
    caller.origin = std::string(header_value(request.headers, "Origin"));
    caller.local = caller.origin == local_origin;
    caller.window = request.window;
    caller.webview = request.window; // one web view per window, of the same label
    return caller;
}

using BodyReader = std::function<void(std::size_t limit, std::function<void(BodyBytes)> done)>;

// From the bridge's check on: the call's own headers, then its body, then the call.
void answer_admitted(const std::shared_ptr<Bridge>& bridge, AdmittedCall admitted,
                     std::string_view address, const HeaderList& headers, BodyReader read_body,
                     BridgeResponder respond, const std::string& origin) {
    if (admitted.arguments_in_address())
        return bridge->carry_out(admitted, {admitted.name(), query_arguments(address), {}},
                                 reply_through(std::move(respond), origin));

    auto read = read_call_headers(headers);
    if (!read) return respond(failure(431, read.error(), origin));
    auto head = decode_call_head(*read);
    if (!head)
        return respond(
            failure(head.error().kind == ErrorKind::too_large ? 413 : 411, head.error(), origin));

    const std::size_t body_size = head->body_size;
    auto carry_out = [bridge, admitted = std::move(admitted), head = std::move(*head),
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
    if (body_size == 0) return carry_out(std::vector<std::uint8_t>{});
    if (!read_body) return carry_out(fail(ErrorKind::unsupported, "this platform reads no bodies"));
    read_body(body_size, std::move(carry_out));
}

} // namespace

void answer_transport_request(std::shared_ptr<Bridge> bridge, BridgeRequest request,
                              BridgeResponder respond) {
    Caller caller = caller_of(request);
    const std::string origin = caller.origin;

    if (request.method == "OPTIONS") return respond(answer(204, "text/plain", "", origin));
    auto name = decode_call_target(request.method, request.uri);
    if (!name)
        return respond(
            failure(name.error().kind == ErrorKind::unsupported ? 405 : 404, name.error(), origin));

    auto admitted = bridge->admit(*name, std::move(caller));
    if (!admitted) return respond(failure(400, admitted.error(), origin));
    answer_admitted(bridge, std::move(*admitted), request.uri, request.headers,
                    std::move(request.read_body), std::move(respond), origin);
}

void answer_channel_call(std::shared_ptr<Bridge> bridge, BridgeMessage message,
                         BridgeResponder respond) {
    auto envelope = decode_call_envelope(message.bytes);
    if (!envelope) return respond(failure(400, envelope.error(), {}));
    // The engine's origin as the extension read it from the calling frame; never a header.
    Caller caller;
    caller.origin = std::string(envelope->origin);
    caller.local = caller.origin == local_origin;
    caller.window = message.window;
    caller.webview = message.window;
    const std::string origin = caller.origin;

    // The address the page script would have loaded, decoded as the transport decodes it.
    const std::string address = std::string(transport_prefix) + std::string(envelope->address);
    auto name = decode_call_target("POST", address);
    if (!name) return respond(failure(404, name.error(), origin));
    auto admitted = bridge->admit(*name, std::move(caller));
    if (!admitted) return respond(failure(400, admitted.error(), origin));

    // Only now is the content read.
    auto content = decode_call_content(envelope->rest);
    if (!content) return respond(failure(400, content.error(), origin));
    HeaderList headers;
    headers.reserve(content->headers.size());
    for (auto [name, value] : content->headers)
        headers.emplace_back(name, value);
    auto body = content->body;
    BodyReader read_body = [body, keep = std::move(message.keep)](
                               std::size_t limit, std::function<void(BodyBytes)> done) {
        if (body.size() > limit)
            return done(fail(ErrorKind::too_large, "the body is longer than it was said to be"));
        done(std::vector<std::uint8_t>(body.begin(), body.end()));
    };
    answer_admitted(bridge, std::move(*admitted), address, headers, std::move(read_body),
                    std::move(respond), origin);
}

} // namespace weft::bridge
