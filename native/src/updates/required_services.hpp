#pragma once

#include "weft/app.hpp"
#include "weft/services/dialog.hpp"
#include "weft/services/opener.hpp"

#include <memory>

namespace tevlora::updates {

// The services that start-up registers before the gate runs. A missing one is a programming
// error: these write a line to standard error and end the process with status 101.
std::shared_ptr<weft::Dialogs> dialog_service(const weft::AppHandle& app);
std::shared_ptr<weft::Opener> link_opening_service(const weft::AppHandle& app);

} // namespace tevlora::updates
