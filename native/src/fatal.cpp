/*
 * Prints a last message, then exits without running destructors or exit handlers.
 */
#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace tevlora {

void fatal(std::string_view message) {
    // The precision bounds the read, since a string_view need not be null-terminated.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(FATAL_EXIT_STATUS);
}

} // namespace tevlora
