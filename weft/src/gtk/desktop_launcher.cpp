#include "desktop_launcher.hpp"

#include "glib_handles.hpp"

#include <gio/gio.h>
#include <memory>
#include <utility>

namespace weft::gtk {
namespace {

// One reveal on its way: the file manager is asked on the session bus without waiting, and
// everything it is still doing is cancelled when the bound passes.
struct Reveal {
    std::string item;   // file: URI of the item
    std::string folder; // file: URI of the folder that holds it
    RevealDone done;
    GObjectHandle<GCancellable> cancel = adopt(g_cancellable_new());
    guint timer = 0;
    bool timed_out = false;

    ~Reveal() {
        if (timer) g_source_remove(timer);
    }
};

void finish(Reveal* reveal, Result<void> result) {
    std::unique_ptr<Reveal> owned(reveal);
    if (owned->timed_out)
        result = fail(ErrorKind::unavailable, "the file manager did not answer within " +
                                                  std::to_string(reveal_bound.count()) + " ms");
    if (owned->done) owned->done(std::move(result), owned->timed_out);
}

void on_folder_launched(GObject*, GAsyncResult* result, gpointer data) {
    auto* reveal = static_cast<Reveal*>(data);
    GErrorSlot error;
    if (g_app_info_launch_default_for_uri_finish(result, error.out())) return finish(reveal, {});
    finish(reveal, error.fail(ErrorKind::system, "no handler for " + reveal->folder));
}

// Where no file manager takes the request, the folder goes to its default handler.
void open_folder(Reveal* reveal) {
    g_app_info_launch_default_for_uri_async(reveal->folder.c_str(), nullptr, reveal->cancel.get(),
                                            on_folder_launched, reveal);
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* reveal = static_cast<Reveal*>(data);
    GErrorSlot error;
    GVariantHandle reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
    if (reply) return finish(reveal, {});
    // A file manager that is there but does not answer is not asked again through its folder.
    if (reveal->timed_out) return finish(reveal, {});
    open_folder(reveal);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    auto* reveal = static_cast<Reveal*>(data);
    GErrorSlot error;
    auto bus = adopt(g_bus_get_finish(result, error.out()));
    if (!bus) return reveal->timed_out ? finish(reveal, {}) : open_folder(reveal);
    const char* uris[] = {reveal->item.c_str(), nullptr};
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, int(reveal_bound.count()), reveal->cancel.get(), on_shown, reveal);
}

// One URL on its way to its handler. GIO's call may wait on the handler (a D-Bus activated
// application answers its Open call only once it is up), so the caller is answered by whichever
// comes first, GIO's outcome or the bound; the state lives until GIO has called back.
struct Launch {
    std::string url;
    LaunchDone done;
    GObjectHandle<GCancellable> cancel = adopt(g_cancellable_new());
    guint timer = 0;

    ~Launch() {
        if (timer) g_source_remove(timer);
    }

    void answer(Result<void> outcome) {
        if (!done) return;
        auto once = std::move(done);
        done = nullptr;
        once(std::move(outcome));
    }
};

void on_url_launched(GObject*, GAsyncResult* result, gpointer data) {
    auto launch = take_user_data<Launch>(data);
    GErrorSlot error;
    if (g_app_info_launch_default_for_uri_finish(result, error.out())) return launch->answer({});
    launch->answer(error.fail(ErrorKind::system, "no handler for " + launch->url));
}

Result<std::string> file_uri(const std::filesystem::path& path) {
    GErrorSlot error;
    GCharHandle uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (!uri) return error.fail(ErrorKind::invalid_input, "not a local path");
    return std::string(uri.get());
}

} // namespace

void launch_default_for_url(const std::string& url, LaunchDone done) {
    auto* launch = user_data<Launch>(url, std::move(done));
    launch->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(launch_bound.count()), run_work_once, work_data([launch] {
            launch->timer = 0;
            g_cancellable_cancel(launch->cancel.get());
            launch->answer(fail(ErrorKind::unavailable,
                                "the handler of " + launch->url + " did not answer within " +
                                    std::to_string(launch_bound.count()) + " ms"));
        }),
        free_work);
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, launch->cancel.get(),
                                            on_url_launched, launch);
}

Result<void> reveal_in_file_manager(const std::filesystem::path& path, RevealDone done) {
    auto reveal = std::make_unique<Reveal>();
    reveal->item = WEFT_TRY(file_uri(path));
    reveal->folder = WEFT_TRY(file_uri(path.parent_path()));
    reveal->done = std::move(done);
    Reveal* running = reveal.release();
    running->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(reveal_bound.count()),
                                        run_work_once, work_data([running] {
                                            running->timer = 0;
                                            running->timed_out = true;
                                            g_cancellable_cancel(running->cancel.get());
                                        }),
                                        free_work);
    g_bus_get(G_BUS_TYPE_SESSION, running->cancel.get(), on_bus, running);
    return {};
}

} // namespace weft::gtk
