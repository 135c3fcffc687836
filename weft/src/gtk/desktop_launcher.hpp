#pragma once

#include "weft/error.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace weft::gtk {

// Hands a URL to the default handler of its scheme through GIO (the XDG MIME associations),
// without a shell. Returns once the handler process has been started. Any thread.
Result<void> launch_default_for_url(const std::string& url);

// How long a reveal waits for the desktop before it gives up.
inline constexpr std::chrono::milliseconds reveal_bound{3000};

// Called once on the main thread when a reveal is done, with `timed_out` set when the desktop
// did not answer within reveal_bound.
using RevealDone = std::function<void(Result<void> result, bool timed_out)>;

// Asks the file manager to show the item (org.freedesktop.FileManager1.ShowItems on the session
// bus) without waiting for it; where none takes the request, opens the folder that holds it
// with its default handler. Fails at once only when the path is no local path. Main thread.
Result<void> reveal_in_file_manager(const std::filesystem::path& path, RevealDone done);

} // namespace weft::gtk
