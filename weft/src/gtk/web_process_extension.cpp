/*
 * Tells a web context where its web processes find their extension modules and which protocol
 * string they receive at start. The folder is settled up front but handed over from a signal
 * handler, which WebKit runs whenever it is about to launch a web process.
 */
#include "web_process_extension.hpp"

#include "glib_handles.hpp"
#include "web_process/extension_protocol.hpp"

#include <filesystem>
#include <system_error>

namespace weft::gtk {
namespace {

void on_initialize_extensions(WebKitWebContext* context, gpointer folder) {
    webkit_web_context_set_web_extensions_directory(context,
                                                    static_cast<std::string*>(folder)->c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new_string(web_process_protocol));
}

} // namespace

std::string web_process_extension_folder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // An absolute WEFT_WEB_EXTENSIONS_FOLDER would replace the executable's prefix instead of
    // being appended to it.
    return executable.parent_path().parent_path() / WEFT_WEB_EXTENSIONS_FOLDER;
}

void load_web_process_extension(WebKitWebContext* context, const std::string& folder) {
    if (folder.empty()) return;
    g_signal_connect_data(context, "initialize-web-extensions",
                          G_CALLBACK(on_initialize_extensions), user_data<std::string>(folder),
                          delete_closure_data<std::string>, G_CONNECT_DEFAULT);
}

} // namespace weft::gtk
