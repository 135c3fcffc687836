#include "weft/gtk_backend.hpp"

#include "bridge_channel.hpp"
#include "bridge_script.hpp"
#include "chrome/child_windows.hpp"
#include "chrome/downloads.hpp"
#include "chrome/site_permissions.hpp"
#include "chrome/window_journeys.hpp"
#include "core/chrome/user_texts.hpp"
#include "desktop_launcher.hpp"
#include "dialog_windows.hpp"
#include "folder_lock.hpp"
#include "glib_handles.hpp"
#include "instance_bus.hpp"
#include "ipc_scheme.hpp"
#include "menus.hpp"
#include "page_platform.hpp"
#include "web_context.hpp"
#include "weft/startup_marks.hpp"
#include "window_builder.hpp"
#include "window_present.hpp"
#include "window_registry.hpp"

#include <gtk/gtk.h>

namespace weft {
namespace {

void set_default_icon(const Icon& icon) {
    if (icon.rgba.size() != std::size_t(icon.width) * icon.height * 4 || icon.rgba.empty()) return;
    gtk::GBytesHandle bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = gtk::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                       int(icon.width), int(icon.height),
                                                       int(icon.width * 4)));
    gtk_window_set_default_icon(pixbuf.get());
}

class GtkBackend final : public Backend {
  public:
    Result<void> init(const AppDefinition& definition, std::vector<std::string> page_scripts,
                      Events events) override {
        g_set_prgname(definition.identifier.c_str());
        if (!gtk_init_check(nullptr, nullptr))
            return fail(ErrorKind::unavailable, "cannot open the display");
        mark_startup("gtk initialized");
        definition_ = &definition;
        events_ = std::move(events);
        // The bridge comes first: the services' page scripts call through it.
        page_scripts.insert(page_scripts.begin(), gtk::bridge_script());
        page_scripts_ = std::move(page_scripts);
        set_default_icon(definition.default_window_icon);
        tray_.set_app_identifier(definition.identifier);
        return {};
    }

    Result<void> start_engine() override {
        web_ = gtk::WebContext::create(definition_->identifier, page_scripts_, definition_->assets);
        page_scripts_.clear();
        mark_startup("web context made");
        if (events_.bridge_request) gtk::register_ipc_scheme(web_.context, events_.bridge_request);
        if (events_.bridge_message)
            gtk::register_bridge_channel(web_.context, events_.bridge_message);
        gtk::handle_downloads(web_.context, {events_.open_file_url, events_.reveal_file});
        gtk::handle_site_permissions(web_.context);
        return {};
    }

    NameClaim claim_name(const std::string& app_id, std::chrono::milliseconds bound) override {
        return instance_bus_.claim(app_id, bound);
    }

    FolderLock lock_data_folder(const std::string& app_id) override {
        return gtk::lock_data_folder(app_id);
    }

    PresentReply ask_owner_to_present(const std::string& app_id,
                                      std::chrono::milliseconds bound) override {
        return instance_bus_.ask_owner_to_present(app_id, launched_as_, bound);
    }

    void present_window(const std::string& label) override {
        if (GtkWidget* window = windows_.find(label))
            gtk::present_for_another_start(GTK_WINDOW(window), presenting_for_);
    }

    bool present_dialogs() override { return gtk::present_open_dialogs(presenting_for_); }

    int run(std::function<void()> ready) override {
        ready_ = std::move(ready);
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer self) {
                static_cast<GtkBackend*>(self)->ready_();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        gtk_main();
        tray_.remove_all();
        close_all_windows();
        return exit_code_;
    }

    void post(std::function<void()> work) override {
        g_idle_add_full(G_PRIORITY_DEFAULT, gtk::run_work_once, gtk::work_data(std::move(work)),
                        gtk::free_work);
    }

    Result<void> create_window(const WindowEntry& entry) override {
        if (windows_.contains(entry.label))
            return fail(ErrorKind::invalid_input,
                        "a window labelled \"" + entry.label + "\" already exists");
        GtkWidget* window = gtk::build_window(entry, web_, &children_, reports_for(entry.label));
        windows_.add(entry.label, window);
        g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
        return {};
    }

    std::unique_ptr<WindowPresenters> window_presenters(const std::string& label) override {
        GtkWidget* window = windows_.find(label);
        return window ? gtk::window_presenters(window) : nullptr;
    }

    void show_message(const MessageDialog& dialog,
                      std::function<void(bool confirmed)> closed) override {
        gtk::show_message_dialog(dialog, std::move(closed));
    }

    // The hand-off starts on the main thread, which GIO's asynchronous calls answer on.
    Result<void> open_url(const std::string& url, LaunchDone done) override {
        post([url, done = std::move(done)]() mutable {
            gtk::launch_default_for_url(url, std::move(done));
        });
        return {};
    }

    // Returns once the file manager has been asked; a desktop that does not do it within the
    // bound gets the user a message, and the window never waits for it.
    Result<void> reveal_path(const std::filesystem::path& path) override {
        post([path] {
            auto started = gtk::reveal_in_file_manager(path, [path](Result<void> shown,
                                                                    bool timed_out) {
                if (shown) return;
                gtk::show_message_dialog({.title = texts::reveal_failed_title,
                                          .message = std::string(timed_out ? texts::reveal_timed_out
                                                                           : texts::reveal_failed) +
                                                     path.string(),
                                          .kind = MessageKind::warning},
                                         [](bool) {});
            });
            if (!started)
                gtk::show_message_dialog({.title = texts::reveal_failed_title,
                                          .message = texts::reveal_failed + path.string(),
                                          .kind = MessageKind::warning},
                                         [](bool) {});
        });
        return {};
    }

    PagePlatform* page_platform() override { return &page_platform_; }

    void quit(int code) override {
        if (quitting_) return;
        quitting_ = true;
        exit_code_ = code;
        gtk_main_quit();
    }

  private:
    gtk::WindowReports reports_for(const std::string& label) {
        gtk::WindowReports reports;
        if (events_.window_event)
            reports.event = [this, label](const WindowEvent& event) {
                events_.window_event(label, event);
            };
        if (events_.page_replaced)
            reports.page_replaced = [this, label] { events_.page_replaced(label); };
        return reports;
    }

    static void on_window_destroyed(GtkWidget* window, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        std::string label = self->windows_.remove(window);
        if (!self->quitting_ && self->events_.window_closed) self->events_.window_closed(label);
    }

    // A window a page opened gets a label no entry can be using; it closes with its opener, so
    // the core, which ends the loop when its windows are gone, is not told about it.
    void adopt_child(GtkWidget* window) {
        std::string label;
        do
            label = "weft-child-" + std::to_string(++children_opened_);
        while (windows_.contains(label));
        windows_.add(label, window);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                             static_cast<GtkBackend*>(data)->windows_.remove(w);
                         }),
                         this);
    }

    // Destroying the web views lets the engine write out cookies and storage before exit.
    void close_all_windows() {
        gtk::destroy_open_dialogs();
        while (GtkWidget* window = windows_.any())
            gtk_widget_destroy(window);
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }

    // What later starts ask of this instance arrives through the bus; the startup id of the
    // start being answered is kept while the core decides what to show.
    void present_for(const std::string& startup_id) {
        presenting_for_ = startup_id;
        if (events_.present_requested) events_.present_requested();
        presenting_for_.clear();
    }

    // This start's startup id or activation token ("" when it has none), read when the backend
    // is made, before the display is opened and takes it out of the environment; the instance
    // decision reads it on its own thread.
    const std::string launched_as_ = gtk::own_startup_id();
    const AppDefinition* definition_ = nullptr;
    std::vector<std::string> page_scripts_;
    Events events_;
    gtk::WebContext web_;
    std::string presenting_for_;
    gtk::InstanceBus instance_bus_{
        [this](const std::string& startup_id) { present_for(startup_id); }};
    std::function<void()> ready_;
    gtk::WindowRegistry windows_;
    gtk::MenuWidgets menus_{[this](std::uint64_t item, const std::string& window) {
        if (events_.menu_activated) events_.menu_activated(item, window);
    }};
    // Tray icons build their menus with the menu widgets, and go first.
    gtk::TrayIcons tray_{menus_};
    gtk::GtkPagePlatform page_platform_{windows_, menus_, tray_};
    gtk::ChildWindowHost children_{[this](GtkWidget* window) { adopt_child(window); }};
    unsigned children_opened_ = 0;
    bool quitting_ = false;
    int exit_code_ = 0;
};

} // namespace

std::unique_ptr<Backend> make_gtk_backend() {
    return std::make_unique<GtkBackend>();
}

} // namespace weft
