#pragma once

#include <string_view>

namespace weft {

// The version of this shell.
inline constexpr std::string_view weft_version = "0.1.0";

} // namespace weft
