#pragma once

#include "updates/update_source.hpp"
#include "weft/app.hpp"
#include "weft/semver.hpp"

#include <optional>
#include <string>

namespace tevlora::updates {

// Puts up the compulsory-upgrade prompt (no owner window, one button) and returns at once,
// without waiting for the user. Its completion handler is hand_off_installer_download with the
// installer's download address on the source's host.
//
// The dialog and link-opening services must be registered before the gate runs: a missing one
// is a programming error, fatal where it is first looked up.
void show_upgrade_prompt(const weft::AppHandle& app, const UpdateSource& source,
                         const weft::Version& latest, const weft::Version& running,
                         const std::optional<std::string>& notes);

// The prompt's completion handler, on the dialog service's thread. Unless the user pressed the
// button, ends the program with 0 and opens nothing. Otherwise hands the download address to
// the default browser and ends with 0 once the desktop has started it; if that fails or the
// desktop does not answer in time, shows the address in a notice and ends with 1 once the
// notice is closed.
void hand_off_installer_download(const weft::AppHandle& app, const std::string& download_address,
                                 bool confirmed);

} // namespace tevlora::updates
