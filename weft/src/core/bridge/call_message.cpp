/*
 * Writes a page call as one message of length-prefixed parts and reads it back in two stages.
 * decode_call_envelope takes the origin and address and leaves the remaining bytes untouched in
 * `rest`; decode_call_content parses those later, so a caller can refuse a call before its headers
 * and body are read. Both walk the bytes with Reader, which moves a span forward past each part.
 * What they return are views, so the message buffer must outlive them.
 */
#include "core/bridge/call_message.hpp"

#include <algorithm>

namespace weft::bridge {
namespace {

// Writes the low byte first whatever the host's byte order: 300 becomes 44, 1, 0, 0. Higher bits
// than 32 would be lost, so encode_call_message checks its limits before it writes.
void put_length(std::vector<std::uint8_t>& out, std::size_t length) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(length >> shift));
}

void put_text(std::vector<std::uint8_t>& out, std::string_view text) {
    put_length(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the message front to back; every read checks the bytes that remain.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Each byte is widened before its shift, since as a plain int the top one could reach the sign
    // bit.
    bool length(std::size_t& out) {
        if (bytes_.size() < 4) return false;
        out = std::size_t(bytes_[0]) | std::size_t(bytes_[1]) << 8 | std::size_t(bytes_[2]) << 16 |
              std::size_t(bytes_[3]) << 24;
        bytes_ = bytes_.subspan(4);
        return true;
    }

    // The size is compared with what remains after its own four bytes. On failure those may
    // already be consumed, so a caller has to stop at the first false.
    bool bytes(std::span<const std::uint8_t>& out) {
        std::size_t size = 0;
        if (!length(size) || size > bytes_.size()) return false;
        out = bytes_.first(size);
        bytes_ = bytes_.subspan(size);
        return true;
    }

    bool text(std::string_view& out) {
        std::span<const std::uint8_t> raw;
        if (!bytes(raw)) return false;
        out = std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size());
        return true;
    }

    std::span<const std::uint8_t> rest() const { return bytes_; }

  private:
    std::span<const std::uint8_t> bytes_;
};

auto unreadable() {
    return fail(ErrorKind::invalid_input, "the call could not be read");
}

} // namespace

Result<std::vector<std::uint8_t>>
encode_call_message(std::string_view origin, std::string_view address,
                    std::span<const std::string_view> header_fields,
                    std::span<const std::uint8_t> body) {
    // `head` counts the address and each field plus the field's four-byte length.
    std::size_t head = address.size();
    for (auto field : header_fields)
        head += field.size() + 4;
    if (origin.size() > max_call_origin_bytes || head > max_call_head_bytes ||
        header_fields.size() % 2 != 0 || body.size() > max_call_body_bytes)
        return fail(ErrorKind::too_large, "the call is larger than the bridge carries");
    std::vector<std::uint8_t> out;
    // The 16 covers the four other lengths of four bytes each: origin, address, header count and
    // body.
    out.reserve(origin.size() + head + body.size() + 16);
    put_text(out, origin);
    put_text(out, address);
    put_length(out, header_fields.size() / 2);
    for (auto field : header_fields)
        put_text(out, field);
    put_length(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Result<CallEnvelope> decode_call_envelope(std::span<const std::uint8_t> message) {
    if (message.size() > max_call_message_bytes) return unreadable();
    Reader read(message);
    CallEnvelope out;
    if (!read.text(out.origin) || !read.text(out.address)) return unreadable();
    auto has_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    if (out.origin.empty() || out.origin.size() > max_call_origin_bytes || has_nul(out.origin) ||
        out.address.empty() || has_nul(out.address))
        return unreadable();
    out.rest = read.rest();
    return out;
}

Result<CallContent> decode_call_content(std::span<const std::uint8_t> rest) {
    Reader read(rest);
    std::size_t count = 0;
    // Each header takes at least eight bytes, which bounds the count before anything is kept.
    if (!read.length(count) || count > rest.size() / 8) return unreadable();
    // Headers past one more than the window takes are read and checked but not kept: the one
    // more is enough for the refusal, and a message of many tiny headers costs no more memory
    // than one of max_call_headers + 1.
    CallContent out;
    out.headers.reserve(std::min(count, max_call_headers + 1));
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view name, value;
        if (!read.text(name) || !read.text(value)) return unreadable();
        // `<=` lets one entry in when 100 are held, so 101 can be kept. Later ones must still be
        // read, as the body starts behind them.
        if (out.headers.size() <= max_call_headers) out.headers.emplace_back(name, value);
    }
    if (!read.bytes(out.body) || !read.rest().empty()) return unreadable();
    return out;
}

} // namespace weft::bridge
