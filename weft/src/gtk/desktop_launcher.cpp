#include "desktop_launcher.hpp"

#include "glib_handles.hpp"

#include <gio/gio.h>

namespace weft::gtk {
namespace {

Result<void> show_items(const std::string& uri) {
    GErrorSlot error;
    auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return error.fail(ErrorKind::unavailable, "no session bus");

    const char* uris[] = {uri.c_str(), nullptr};
    GVariantHandle reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    if (!reply) return error.fail(ErrorKind::unavailable, "the file manager did not answer");
    return {};
}

Result<std::string> file_uri(const std::filesystem::path& path) {
    GErrorSlot error;
    GCharHandle uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (!uri) return error.fail(ErrorKind::invalid_input, "not a local path");
    return std::string(uri.get());
}

} // namespace

Result<void> launch_default_for_url(const std::string& url) {
    GErrorSlot error;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out()))
        return error.fail(ErrorKind::system, "no handler for " + url);
    return {};
}

Result<void> reveal_in_file_manager(const std::filesystem::path& path) {
    auto item = WEFT_TRY(file_uri(path));
    if (show_items(item)) return {};
    return launch_default_for_url(WEFT_TRY(file_uri(path.parent_path())));
}

} // namespace weft::gtk
