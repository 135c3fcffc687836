#pragma once

// The page call as Weft's web-process extension hands it to the window: one user message of
// bytes, read here before anything else looks at it. The extension adds the calling frame's
// origin, which it takes from the engine, never from the page; everything else is what the page
// script passed. The window treats the message as untrusted input: the decoders below check
// every length and accept nothing left over.
//
// Layout (lengths are 32-bit little-endian byte counts):
//   origin length, origin, address length, address        -- the envelope
//   header field count, that many (length, text) fields,  -- the content: names and values
//   body length, body                                        alternating, then the body

#include "weft/error.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace weft::bridge {

// The user message's name, in both directions; the reply carries the answer's status and text.
inline constexpr const char* call_message_name = "weft-bridge-call";

// What a call may carry. A body over its limit is not sent: the window then refuses the call by
// the length the page script states, as it refuses any call over that limit.
inline constexpr std::size_t max_call_body_bytes = 16u << 20;
inline constexpr std::size_t max_call_origin_bytes = 4u << 10;
// The headers the window takes; the extension sends at most one more, so that a call with too
// many is refused by the window with its own text.
inline constexpr std::size_t max_call_headers = 100;
// The address (the percent-encoded command name) and the header fields together.
inline constexpr std::size_t max_call_head_bytes = 4u << 20;
inline constexpr std::size_t max_call_message_bytes = max_call_body_bytes + max_call_head_bytes;

// The part the bridge decides on: the caller's origin and the address it named; `rest` is the
// content, not yet read.
struct CallEnvelope {
    std::string_view origin;
    std::string_view address;
    std::span<const std::uint8_t> rest;
};

// The content, once the call is admitted: header names and values in the page script's order
// (at most max_call_headers + 1 of them: the first ones of a call that has more), and the body.
// Views into the message.
struct CallContent {
    std::vector<std::pair<std::string_view, std::string_view>> headers;
    std::span<const std::uint8_t> body;
};

// The message for a call: `header_fields` holds names and values alternating. Fails as too
// large when the message would exceed its limits.
Result<std::vector<std::uint8_t>>
encode_call_message(std::string_view origin, std::string_view address,
                    std::span<const std::string_view> header_fields,
                    std::span<const std::uint8_t> body);

// The envelope of a message, or invalid input: a message over its limit, a length past the end,
// an empty or over-long origin, an empty address, or a NUL byte in either.
Result<CallEnvelope> decode_call_envelope(std::span<const std::uint8_t> message);

// The content of an envelope's `rest`, or invalid input: a length past the end, or bytes left
// over after the body.
Result<CallContent> decode_call_content(std::span<const std::uint8_t> rest);

} // namespace weft::bridge
