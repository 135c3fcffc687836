#pragma once

#include "weft/command.hpp"

namespace tevlora {

// `greet`: replies "Hello, <name>! You've been greeted from C++!" for the argument `name`, a
// text taken exactly as received.
weft::CommandReply greet(const weft::CommandCall& call);

// The application's command handler. Declines every name it does not know.
std::optional<weft::CommandReply> handle_command(const weft::CommandCall& call);

} // namespace tevlora
