#pragma once

#include "weft/error.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace weft {

// What a page sent with a call: a JSON argument object, or raw bytes.
using CommandPayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct CommandCall {
    std::string name;
    CommandPayload payload;
    // Headers the page passed in its call options.
    std::map<std::string, std::string> headers;
};

// The reply to a call: a JSON value, or an error. The bridge's transport rejects the page's
// promise with the error's message.
using CommandReply = Result<nlohmann::json>;

// The application's command handler. Returns nothing when it does not know the command.
using CommandHandler = std::function<std::optional<CommandReply>(const CommandCall&)>;

} // namespace weft
