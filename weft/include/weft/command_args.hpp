#pragma once

#include "weft/command.hpp"
#include "weft/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weft {

// Reading members of a call's argument object. Failures are invalid input, with these messages:
//   "command <name> missing required key <key>"
//   "invalid args `<key>` for command `<name>`: invalid type: <found>, expected <wanted>"
//   "command <name> expected a value for key <key> but the IPC call used a bytes payload"

// The decoder's description of a value of the wrong type, e.g. "invalid type: integer `7`,
// expected a string".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// The failure of a member `key` (a path such as "options.icon" for a nested one) whose value
// `description` says is wrong, usually an invalid_type().
std::unexpected<Error> invalid_args(const CommandCall& call, std::string_view key,
                                    std::string_view description);

// The member itself (null included); fails when it is missing, the arguments are not an object,
// or the payload is bytes.
Result<const nlohmann::json*> arg_value(const CommandCall& call, std::string_view key);

Result<std::string> string_arg(const CommandCall& call, std::string_view key);
Result<bool> bool_arg(const CommandCall& call, std::string_view key);
Result<double> number_arg(const CommandCall& call, std::string_view key);
Result<std::uint32_t> u32_arg(const CommandCall& call, std::string_view key);

// As above, but a missing or null member gives nothing instead of failing.
Result<std::optional<std::string>> optional_string_arg(const CommandCall& call,
                                                       std::string_view key);

} // namespace weft
