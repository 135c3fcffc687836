#include "core/bridge/transport.hpp"

#include "core/bridge/bridge_request.hpp"

#include <memory>

namespace weft::bridge {
namespace {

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

BridgeAnswer refusal(const TransportRefusal& refused, std::string_view origin) {
    return answer(refused.status, "text/plain; charset=utf-8", refused.text, origin);
}

// The page's promise settles with the reply: a JSON value, or the error text as a 400 answer.
PageReply reply_through(BridgeResponder respond, std::string origin) {
    return [respond = std::move(respond), origin = std::move(origin)](CommandReply reply) {
        if (!reply) return respond(refusal({400, reply.error().message}, origin));
        respond(answer(200, "application/json",
                       reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       origin));
    };
}

} // namespace

void answer_transport_request(std::shared_ptr<Bridge> bridge, BridgeRequest request,
                              BridgeResponder respond) {
    Caller caller;
    caller.origin = std::string(header_value(request.headers, "Origin"));
    caller.local = caller.origin == local_origin;
    caller.window = request.window;
    caller.webview = request.window; // one web view per window, of the same label
    const std::string origin = caller.origin;

    if (request.method == "OPTIONS") return respond(answer(204, "text/plain", "", origin));
    auto name = decode_call_target(request.method, request.uri);
    if (!name) return respond(refusal(name.error(), origin));

    // The bridge's own question carries the command it asks about in the address.
    if (*name == permits_query) {
        CommandCall call{*name, nlohmann::json::object(), {}};
        if (auto asked = query_value(request.uri, "cmd"))
            std::get<nlohmann::json>(call.payload)["cmd"] = *asked;
        return bridge->dispatch({std::move(call), std::move(caller)},
                                reply_through(std::move(respond), origin));
    }

    if (auto refused = bridge->refusal_for(*name, caller))
        return respond(refusal({400, refused->message}, origin));
    auto head = decode_call_head(request.headers);
    if (!head) return respond(refusal(head.error(), origin));

    const std::size_t body_size = head->body_size;
    auto carry_out = [bridge, name = std::move(*name), head = std::move(*head),
                      caller = std::move(caller), respond = std::move(respond),
                      origin](BodyBytes body) mutable {
        if (!body)
            return respond(
                refusal({400, "the call's arguments could not be read: " + body.error()}, origin));
        auto call = decode_call_body(std::move(name), std::move(head), *body);
        if (!call) return respond(refusal(call.error(), origin));
        bridge->dispatch({std::move(*call), std::move(caller)},
                         reply_through(std::move(respond), origin));
    };
    if (body_size == 0) return carry_out(std::vector<std::uint8_t>{});
    if (!request.read_body) return carry_out(std::unexpected("this platform reads no bodies"));
    request.read_body(body_size, std::move(carry_out));
}

} // namespace weft::bridge
