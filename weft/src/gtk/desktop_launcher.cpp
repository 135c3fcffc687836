#include "desktop_launcher.hpp"

#include <gio/gio.h>

namespace weft::gtk {
namespace {

std::unexpected<Error> fail_with(GError* error, const std::string& fallback) {
    std::string message = error ? error->message : fallback;
    if (error) g_error_free(error);
    return fail(ErrorKind::system, std::move(message));
}

Result<void> show_items(const std::string& uri) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return fail_with(error, "no session bus");

    const char* uris[] = {uri.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref(bus);
    if (!reply) return fail_with(error, "the file manager did not answer");
    g_variant_unref(reply);
    return {};
}

} // namespace

Result<void> launch_default_for_url(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
        return fail_with(error, "no handler for " + url);
    return {};
}

Result<void> reveal_in_file_manager(const std::filesystem::path& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) return fail_with(error, "not a local path");
    std::string item = uri;
    g_free(uri);
    if (show_items(item)) return {};

    gchar* folder_uri = g_filename_to_uri(path.parent_path().c_str(), nullptr, &error);
    if (!folder_uri) return fail_with(error, "not a local path");
    std::string folder = folder_uri;
    g_free(folder_uri);
    return launch_default_for_url(folder);
}

} // namespace weft::gtk
