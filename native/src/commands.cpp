/*
 * Answers commands by exact name; whatever greet replies fills the optional, so an empty one means
 * only that the name is unknown.
 */
#include "commands.hpp"

#include "weft/command_args.hpp"

namespace tevlora {

weft::CommandReply greet(const weft::CommandCall& call) {
    auto name = WEFT_TRY(weft::string_arg(call, "name"));
    return "Hello, " + name + "! You've been greeted from C++!";
}

std::optional<weft::CommandReply> handle_command(const weft::CommandCall& call) {
    if (call.name == "greet") return greet(call);
    return std::nullopt;
}

} // namespace tevlora
