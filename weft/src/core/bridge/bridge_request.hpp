#pragma once

#include "weft/command.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weft::bridge {

// The start of every address of the bridge's transport; the rest names the command.
inline constexpr std::string_view transport_prefix = "ipc://localhost/";

// A request to the bridge's transport, as the engine hands it over.
struct TransportRequest {
    std::string_view method;
    std::string_view uri;
    // The request's headers in the engine's order; names match without regard to case.
    std::vector<std::pair<std::string, std::string>> headers;
    std::span<const std::uint8_t> body;
};

// Why a request carries no call: the HTTP status and the text the page reads.
struct TransportRefusal {
    unsigned status;
    std::string text;

    bool operator==(const TransportRefusal&) const = default;
};

// The call that a POST to ipc://localhost/<command> makes. The command is the address's path
// after the prefix, without query or fragment, percent-decoded; the body is raw bytes when sent
// as "application/octet-stream" and a JSON value otherwise (an empty body is an empty object);
// the headers named in "Weft-Headers" are handed to the call. Who calls is not decided here.
std::expected<CommandCall, TransportRefusal>
decode_transport_request(const TransportRequest& request);

// The command named by a transport address, or nothing when the address names none: another
// prefix, an empty name, a broken percent escape, or a NUL byte.
std::optional<std::string> command_name_of(std::string_view uri);

// The first value of header `name` (any case), or "".
std::string_view header_value(const TransportRequest& request, std::string_view name);

} // namespace weft::bridge
