#pragma once

#include "weft/command.hpp"
#include "weft/error.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weft::bridge {

// The start of every address of the bridge's transport; the rest names the command.
inline constexpr std::string_view transport_prefix = "ipc://localhost/";

// The header in which the bridge's page script states the byte length of the arguments it sends.
// The engine crashes when asked for a body that holds a Blob (a Blob, a FormData with a file, a
// form with a file input), and the body's form cannot be seen from outside; so only a request
// that states its length, as the page script does for the text or bytes it sends, is read.
inline constexpr std::string_view body_length_header = "Weft-Body-Length";

// Limits on a call that is read: its arguments, its headers, and the nesting of its JSON.
inline constexpr std::size_t max_argument_bytes = 16u << 20;
inline constexpr std::size_t max_header_count = 100;
inline constexpr std::size_t max_header_bytes = 64u << 10;
inline constexpr std::size_t max_json_depth = 128;

using HeaderList = std::vector<std::pair<std::string, std::string>>;
// Header fields as views into the call they came with, in their order.
using HeaderViews = std::vector<std::pair<std::string_view, std::string_view>>;

// A request to the bridge's transport, as the engine hands it over.
struct TransportRequest {
    std::string_view method;
    std::string_view uri;
    // The request's headers in the engine's order; names match without regard to case.
    HeaderList headers;
    std::span<const std::uint8_t> body;
};

// A request's headers by lower-case name, the first of repeated names counting. Views into the
// request's own list, which must outlive them.
struct CallHeaders {
    std::map<std::string, std::string_view> by_name;

    // The value of header `name` (any case), or "".
    std::string_view value(std::string_view name) const;
};

// What the head of a call's request says, before its body is read.
struct CallHead {
    bool bytes = false;        // the body is raw bytes, not JSON text
    std::size_t body_size = 0; // as stated by the page script
    std::map<std::string, std::string> page_headers;
};

// The steps of decoding, in order. Each failure's message is the text the page reads; the
// transport answers it with the HTTP status of its step and kind (transport.hpp).
//
// Step 1, from the method and the address alone: the command that a POST to
// ipc://localhost/<command> names. Fails as unsupported for another method, and as not found
// for an address that names no command.
Result<std::string> decode_call_target(std::string_view method, std::string_view uri);
// Step 1 of a call that names its command without the scheme: the address after the transport's
// prefix, "<percent-encoded command>[?query]", as the channel carries it. Fails as not found.
Result<std::string> decode_call_address(std::string_view address);

// Step 2, once the caller may make the call: the headers in one pass, too large when they exceed
// the header limits.
Result<CallHeaders> read_call_headers(const HeaderViews& headers);
Result<CallHeaders> read_call_headers(const HeaderList& headers);

// Step 3: what the headers say of the call. Fails as invalid input when they do not state the
// body's length, and as too large when they state more than the limit.
Result<CallHead> decode_call_head(const CallHeaders& headers);
// Steps 2 and 3 at once.
Result<CallHead> decode_call_head(const HeaderList& headers);

// Step 4: the call from its name, head and body, or invalid input. The body is raw bytes when
// sent as "application/octet-stream" and a JSON value otherwise (an empty body is an empty
// object).
Result<CommandCall> decode_call_body(std::string name, CallHead head,
                                     std::span<const std::uint8_t> body);

// All steps at once, with no caller check between them: a request with its body.
Result<CommandCall> decode_transport_request(const TransportRequest& request);

// The command named by a transport address, or nothing when the address names none: another
// prefix, an empty name, a broken percent escape, or a NUL byte.
std::optional<std::string> command_name_of(std::string_view uri);

// The members of the address's query as a JSON object of strings: each key as written, with its
// first value percent-decoded. A key whose first value is a broken escape or holds a NUL byte is
// left out, as are parts without "=".
nlohmann::json query_arguments(std::string_view uri);

// The percent-decoded value of `key` in the address's query, or nothing (as query_arguments).
std::optional<std::string> query_value(std::string_view uri, std::string_view key);

// The first value of header `name` (any case), or "".
std::string_view header_value(const HeaderList& headers, std::string_view name);

} // namespace weft::bridge
