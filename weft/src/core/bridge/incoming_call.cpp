#include "core/bridge/incoming_call.hpp"

#include "core/bridge/call_message.hpp"

#include <memory>

namespace weft::bridge {
namespace {

Caller caller_from(std::string origin, const std::string& window) {
    Caller caller;
    caller.origin = std::move(origin);
    caller.local = caller.origin == local_origin;
    caller.window = window;
    caller.webview = window; // one web view per window, of the same label
    return caller;
}

std::string query_of(std::string_view address) {
    auto start = address.find('?');
    return start == std::string_view::npos ? std::string() : std::string(address.substr(start));
}

} // namespace

IncomingCall call_of_request(BridgeRequest request) {
    IncomingCall call;
    call.caller = caller_from(std::string(header_value(request.headers, "Origin")), request.window);
    call.name = decode_call_target(request.method, request.uri);
    call.query = query_of(request.uri);
    auto headers = std::make_shared<const HeaderList>(std::move(request.headers));
    call.read_headers = [headers]() -> Result<HeaderViews> {
        return HeaderViews(headers->begin(), headers->end());
    };
    call.read_body = std::move(request.read_body);
    return call;
}

IncomingCall call_of_message(BridgeMessage message) {
    IncomingCall call;
    auto envelope = decode_call_envelope(message.bytes);
    if (!envelope) {
        call.caller = caller_from({}, message.window);
        call.name = std::unexpected(std::move(envelope).error());
        return call;
    }
    // The engine's origin as the extension read it from the calling frame; never a header.
    call.caller = caller_from(std::string(envelope->origin), message.window);
    call.name = decode_call_address(envelope->address);
    call.query = query_of(envelope->address);

    // The content stays unread until the bridge has admitted the call; its body is a view into
    // the message, which the call keeps.
    struct Content {
        std::span<const std::uint8_t> rest;
        std::span<const std::uint8_t> body;
        std::shared_ptr<const void> keep;
    };
    auto content = std::make_shared<Content>(Content{envelope->rest, {}, std::move(message.keep)});
    call.read_headers = [content]() -> Result<HeaderViews> {
        auto read = WEFT_TRY(decode_call_content(content->rest));
        content->body = read.body;
        return std::move(read.headers);
    };
    call.read_body = [content](std::size_t limit, std::function<void(BodyBytes)> done) {
        if (content->body.size() > limit)
            return done(fail(ErrorKind::too_large, "the body is longer than it was said to be"));
        done(std::vector<std::uint8_t>(content->body.begin(), content->body.end()));
    };
    return call;
}

} // namespace weft::bridge
