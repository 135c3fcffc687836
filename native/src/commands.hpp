#pragma once

#include "weft/command.hpp"

namespace tevlora {

// The application's command handler. Declines every name it does not know.
std::optional<weft::CommandReply> handle_command(const weft::CommandCall& call);

} // namespace tevlora
