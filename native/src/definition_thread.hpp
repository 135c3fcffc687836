#pragma once

#include "weft/definition.hpp"

#include <cstddef>
#include <functional>

namespace tevlora {

// Runs `build` on a new thread with a stack of `stack_size` bytes and waits for it, giving what
// `build` gave. Each failure says where it happened, in the line start-up writes before it ends:
// "unable to create thread with <n>MiB stack: <the system's reason>" when the thread cannot be
// started (a system error), "error while creating the application definition: <its message>"
// when `build` fails (its error's kind kept).
//
// The thread exists so that building the definition, with its large compiled-in tables, has a
// stack of a size the program chooses rather than whatever the platform gives the main thread
// (1 MiB on Windows).
weft::Result<weft::AppDefinition>
build_on_thread(std::size_t stack_size,
                const std::function<weft::Result<weft::AppDefinition>()>& build);

} // namespace tevlora
