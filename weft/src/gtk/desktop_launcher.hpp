#pragma once

#include "weft/error.hpp"

#include <filesystem>
#include <string>

namespace weft::gtk {

// Hands a URL to the default handler of its scheme through GIO (the XDG MIME associations),
// without a shell. Returns once the handler process has been started. Any thread.
Result<void> launch_default_for_url(const std::string& url);

// Asks the file manager to show the item (org.freedesktop.FileManager1.ShowItems on the session
// bus); where none answers, opens the folder that holds it with its default handler.
Result<void> reveal_in_file_manager(const std::filesystem::path& path);

} // namespace weft::gtk
