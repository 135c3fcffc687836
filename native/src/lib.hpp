#pragma once

#include "weft/definition.hpp"

#include <functional>

namespace tevlora {

using DefinitionBuilder = std::function<weft::Result<weft::AppDefinition>()>;

// The program's start-up: configures the shell, builds the definition, withholds the main
// window for the update gate and runs the event loop. Never returns: the process ends from
// within the event loop, or with status 101 on a fatal start-up error.
[[noreturn]] void run(const DefinitionBuilder& build_definition);

} // namespace tevlora
