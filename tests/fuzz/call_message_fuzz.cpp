// Page-call messages as a hostile or broken web process could send them: never a crash, a hang
// or a read past the input. Whatever decodes lies within the message and its limits, encodes
// back to the same bytes, and goes through the steps the window takes after its check.
#include "core/bridge/bridge_request.hpp"
#include "core/bridge/call_message.hpp"

#include <cstdint>
#include <cstdlib>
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
    HeaderList headers;
    for (auto [name, value] : content->headers) {
        check(within(envelope->rest, name.data(), name.size()));
        check(within(envelope->rest, value.data(), value.size()));
        fields.insert(fields.end(), {name, value});
        headers.emplace_back(name, value);
    }
    check(within(envelope->rest, content->body.data(), content->body.size()));
    auto again = encode_call_message(envelope->origin, envelope->address, fields, content->body);
    if (again) check(std::ranges::equal(*again, message));

    if (auto name = command_name_of(std::string(transport_prefix) + std::string(envelope->address)))
        if (auto head = decode_call_head(headers))
            if (head->body_size == content->body.size())
                (void)decode_call_body(*name, std::move(*head), content->body);
    return 0;
}
