#pragma once

#include "core/desktop_bounds.hpp"
#include "weft/backend.hpp"
#include "weft/error.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace weft::gtk {

// Hands a URL to the default handler of its scheme through GIO (the XDG MIME associations, or
// the content type for a file: URL), without a shell and without waiting for it. `done` (may be
// empty) runs once on the main thread: when the handler has been started, when the hand-off
// failed, or with an ErrorKind::unavailable failure when launch_bound passed first. Main thread.
void launch_default_for_url(const std::string& url, LaunchDone done);

// Called once on the main thread when a reveal is done, with `timed_out` set when the desktop
// did not answer within reveal_bound.
using RevealDone = std::function<void(Result<void> result, bool timed_out)>;

// Asks the file manager to show the item (org.freedesktop.FileManager1.ShowItems on the session
// bus) without waiting for it; where none takes the request, opens the folder that holds it
// with its default handler. Fails at once only when the path is no local path. Main thread.
Result<void> reveal_in_file_manager(const std::filesystem::path& path, RevealDone done);

} // namespace weft::gtk
