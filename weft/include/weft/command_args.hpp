#pragma once

#include "weft/command.hpp"
#include "weft/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace weft {

// Reading members of a call's argument object. Failures are the texts that reject the call:
//   "command <name> missing required key <key>"
//   "invalid args `<key>` for command `<name>`: invalid type: <found>, expected <wanted>"
//   "command <name> expected a value for key <key> but the IPC call used a bytes payload"
template <class T> using ArgResult = std::expected<T, std::string>;

// The decoder's description of a value of the wrong type, e.g. "invalid type: integer `7`,
// expected a string".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// The member itself (null included); fails when it is missing, the arguments are not an object,
// or the payload is bytes.
ArgResult<const nlohmann::json*> arg_value(const CommandCall& call, std::string_view key);

ArgResult<std::string> string_arg(const CommandCall& call, std::string_view key);
ArgResult<bool> bool_arg(const CommandCall& call, std::string_view key);
ArgResult<double> number_arg(const CommandCall& call, std::string_view key);
ArgResult<std::uint32_t> u32_arg(const CommandCall& call, std::string_view key);

// As above, but a missing or null member gives nothing instead of failing.
ArgResult<std::optional<std::string>> optional_string_arg(const CommandCall& call,
                                                          std::string_view key);

} // namespace weft
