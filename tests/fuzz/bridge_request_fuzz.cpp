// Requests to the bridge's transport, written as text: the method on the first line, the
// address on the second, then "Name: value" header lines, an empty line and the body. Never a
// crash; a decoded call always names the command that its address encodes, carries the body
// unchanged when it is bytes, and hands on only the headers the page named. A request without a
// Weft-Body-Length header gets one with the body's true length. The transport's own reading of the
// request (call_of_request) names the same command, with the same header fields.
#include "core/bridge/bridge_request.hpp"
#include "core/bridge/incoming_call.hpp"
#include "core/json_depth.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using weft::bridge::TransportRequest;

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string_view next_line(std::string_view& head) {
    auto end = head.find('\n');
    auto line = head.substr(0, end);
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
    return line;
}

// Percent-encodes every byte, as a page's encodeURIComponent would at most.
std::string encoded(std::string_view name) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(weft::bridge::transport_prefix);
    for (unsigned char c : name) {
        out += '%';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The request as the engine hands it to the transport names the same command, with the same
// header fields.
void check_incoming(const TransportRequest& request) {
    auto call = weft::bridge::call_of_request(
        {std::string(request.method), std::string(request.uri), request.headers, "main", nullptr});
    if (call.name != weft::bridge::decode_call_target(request.method, request.uri)) std::abort();
    auto fields = call.read_headers();
    if (!fields || !std::ranges::equal(*fields, weft::bridge::HeaderViews(request.headers.begin(),
                                                                          request.headers.end())))
        std::abort();
}

void check(const TransportRequest& request) {
    check_incoming(request);
    auto call = weft::bridge::decode_transport_request(request);
    if (!call) {
        // The kinds the transport answers with its statuses (transport.hpp), each with a text.
        const auto kind = call.error().kind;
        if (kind != weft::ErrorKind::invalid_input && kind != weft::ErrorKind::not_found &&
            kind != weft::ErrorKind::unsupported && kind != weft::ErrorKind::too_large)
            std::abort();
        if (call.error().message.empty()) std::abort();
        return;
    }
    if (request.method != "POST") std::abort();
    if (call->name.empty() || call->name.find('\0') != std::string::npos) std::abort();
    if (weft::bridge::command_name_of(request.uri) != call->name) std::abort();
    if (weft::bridge::command_name_of(encoded(call->name)) != call->name) std::abort();

    if (const auto* raw = std::get_if<std::vector<std::uint8_t>>(&call->payload)) {
        if (!std::equal(raw->begin(), raw->end(), request.body.begin(), request.body.end()))
            std::abort();
    } else if (std::ranges::find(request.body, std::uint8_t{0}) != request.body.end()) {
        std::abort(); // JSON arguments never come from a body with a NUL byte
    } else if (weft::json_nested_deeper_than(request.body, weft::bridge::max_json_depth)) {
        std::abort(); // nor from one nested deeper than the limit
    }

    if (request.body.size() > weft::bridge::max_argument_bytes) std::abort();
    std::string named =
        "," + lowered(weft::bridge::header_value(request.headers, "Weft-Headers")) + ",";
    for (const auto& [name, value] : call->headers) {
        if (named.find(lowered(name)) == std::string::npos) std::abort();
        if (weft::bridge::header_value(request.headers, name) != value) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto split = text.find("\n\n");
    std::string_view head = text.substr(0, split);
    std::string_view body = split == std::string_view::npos ? "" : text.substr(split + 2);

    TransportRequest request;
    request.method = next_line(head);
    request.uri = next_line(head);
    while (!head.empty()) {
        auto line = next_line(head);
        auto colon = line.find(':');
        auto value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        request.headers.emplace_back(line.substr(0, colon), value);
    }
    request.body = {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
    // A request that does not state its length has it stated as the page script would.
    if (weft::bridge::header_value(request.headers, weft::bridge::body_length_header).empty())
        request.headers.emplace_back(weft::bridge::body_length_header, std::to_string(body.size()));
    check(request);
    return 0;
}
