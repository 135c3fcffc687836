/*
 * Takes the main window out of the shell's automatic start; the returned copy also carries the
 * cleared flag.
 */
#include "main_window_entry.hpp"

namespace tevlora {

std::optional<weft::WindowEntry> withhold_main_window(weft::AppDefinition& definition) {
    weft::WindowEntry* main = definition.find_window("main");
    if (!main) return std::nullopt;
    main->create_at_start = false;
    return *main;
}

} // namespace tevlora
