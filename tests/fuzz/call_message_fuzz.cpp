// Page-call messages as a hostile or broken web process could send them: never a crash, a hang
// or a read past the input. Whatever decodes lies within the message and its limits, encodes
// back to the same bytes, and goes through the steps the window takes after its check.
#include "core/bridge/bridge_request.hpp"
#include "core/bridge/call_message.hpp"
#include "core/bridge/incoming_call.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace weft::bridge;

void check(bool condition) {
    if (!condition) std::abort();
}

bool within(std::span<const std::uint8_t> whole, const void* data, std::size_t size) {
    auto* begin = static_cast<const std::uint8_t*>(data);
    return size == 0 || (begin >= whole.data() && begin + size <= whole.data() + whole.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> message(data, size);
    auto envelope = decode_call_envelope(message);
    if (!envelope) return 0;
    check(size <= max_call_message_bytes);
    check(!envelope->origin.empty() && envelope->origin.size() <= max_call_origin_bytes);
    check(!envelope->address.empty());
    check(within(message, envelope->origin.data(), envelope->origin.size()));
    check(within(message, envelope->address.data(), envelope->address.size()));
    check(within(message, envelope->rest.data(), envelope->rest.size()));
    auto content = decode_call_content(envelope->rest);
    if (!content) return 0;

    std::vector<std::string_view> fields;
    for (auto [name, value] : content->headers) {
        check(within(envelope->rest, name.data(), name.size()));
        check(within(envelope->rest, value.data(), value.size()));
        fields.insert(fields.end(), {name, value});
    }
    check(within(envelope->rest, content->body.data(), content->body.size()));
    auto again = encode_call_message(envelope->origin, envelope->address, fields, content->body);
    if (again) check(std::ranges::equal(*again, message));

    // The call as the transport takes it: the same name, and the same content once read.
    auto call = weft::bridge::call_of_message({message, nullptr, "main"});
    check(call.caller.origin == envelope->origin);
    auto name = decode_call_address(envelope->address);
    check(call.name == name);
    auto read = call.read_headers();
    check(read && std::ranges::equal(*read, content->headers));
    std::optional<weft::BodyBytes> body;
    call.read_body(content->body.size(), [&](weft::BodyBytes bytes) { body = std::move(bytes); });
    check(body && *body && std::ranges::equal(**body, content->body));

    if (!name) return 0;
    if (auto headers = read_call_headers(*read))
        if (auto head = decode_call_head(*headers))
            if (head->body_size == content->body.size())
                (void)decode_call_body(*name, std::move(*head), content->body);
    return 0;
}
