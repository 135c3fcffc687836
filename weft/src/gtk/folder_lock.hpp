#pragma once

#include "weft/instance.hpp"

#include <string>

namespace weft::gtk {

// Takes the instance lock of the application's data folder (the user's data folder, then
// `identifier`), making the folder when it is missing: an exclusive flock on a file there,
// without waiting. The descriptor stays open, and not inherited by the engine's processes,
// until this process ends; the kernel then releases the lock however the process ended, so
// a killed instance never leaves it held.
FolderLock lock_data_folder(const std::string& identifier);

} // namespace weft::gtk
