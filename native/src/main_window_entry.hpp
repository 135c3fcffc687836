#pragma once

#include "weft/definition.hpp"

#include <optional>

namespace tevlora {

// Switches off the shell's own creation of the first window labelled exactly "main" and returns
// a copy of that entry, for the update gate to open later. Nothing when no entry has the label.
std::optional<weft::WindowEntry> withhold_main_window(weft::AppDefinition& definition);

} // namespace tevlora
