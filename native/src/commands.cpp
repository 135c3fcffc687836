#include "commands.hpp"

namespace tevlora {

std::optional<weft::CommandReply> handle_command(const weft::CommandCall&) {
    return std::nullopt;
}

} // namespace tevlora
