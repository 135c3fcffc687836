#include "bridge_script.hpp"
#include "child_windows.hpp"
#include "core/platform_backend.hpp"
#include "desktop_launcher.hpp"
#include "ipc_scheme.hpp"
#include "message_dialog.hpp"
#include "page_platform.hpp"
#include "proxy_lookup.hpp"
#include "web_context.hpp"
#include "window_builder.hpp"

#include <gtk/gtk.h>
#include <map>

namespace weft {
namespace {

// Runs a heap-allocated function once from the main loop.
gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

void set_default_icon(const Icon& icon) {
    if (icon.rgba.size() != std::size_t(icon.width) * icon.height * 4 || icon.rgba.empty()) return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width), int(icon.height), int(icon.width * 4));
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

class GtkBackend final : public Backend {
  public:
    Result<void> init(const AppDefinition& definition, std::vector<std::string> page_scripts,
                      Events events) override {
        g_set_prgname(definition.identifier.c_str());
        if (!gtk_init_check(nullptr, nullptr))
            return fail(ErrorKind::unavailable, "cannot open the display");
        events_ = std::move(events);
        // The bridge comes first: the services' page scripts call through it.
        page_scripts.insert(page_scripts.begin(), gtk::bridge_script());
        web_ = gtk::WebContext::create(definition.identifier, page_scripts, definition.assets);
        if (events_.bridge_request) gtk::register_ipc_scheme(web_.context, events_.bridge_request);
        set_default_icon(definition.default_window_icon);
        return {};
    }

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
        close_all_windows();
        return exit_code_;
    }

    void post(std::function<void()> work) override {
        g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                        delete_posted);
    }

    Result<void> create_window(const WindowEntry& entry) override {
        if (windows_.contains(entry.label))
            return fail(ErrorKind::invalid_input,
                        "a window labelled \"" + entry.label + "\" already exists");
        GtkWidget* window = gtk::build_window(entry, web_, &children_);
        add_window(entry.label, window);
        g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
        return {};
    }

    void lookup_proxy(const std::string& url, ProxyLookupDone done) override {
        gtk::lookup_system_proxy(url, std::move(done));
    }

    void show_message(const MessageDialog& dialog,
                      std::function<void(bool confirmed)> closed) override {
        gtk::show_message_dialog(dialog, std::move(closed));
    }

    Result<void> open_url(const std::string& url) override {
        return gtk::launch_default_for_url(url);
    }

    Result<void> reveal_path(const std::filesystem::path& path) override {
        return gtk::reveal_in_file_manager(path);
    }

    PagePlatform* page_platform() override { return &page_platform_; }

    void quit(int code) override {
        if (quitting_) return;
        quitting_ = true;
        exit_code_ = code;
        gtk_main_quit();
    }

  private:
    void add_window(const std::string& label, GtkWidget* window) {
        windows_.emplace(label, window);
        g_object_set_data_full(G_OBJECT(window), "weft-label", new std::string(label),
                               [](gpointer p) { delete static_cast<std::string*>(p); });
    }

    static std::string label_of(GtkWidget* window) {
        return *static_cast<std::string*>(g_object_get_data(G_OBJECT(window), "weft-label"));
    }

    static void on_window_destroyed(GtkWidget* window, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        auto label = label_of(window);
        self->windows_.erase(label);
        if (!self->quitting_ && self->events_.window_closed) self->events_.window_closed(label);
    }

    // A window a page opened gets a label no entry can be using; it closes with its opener, so
    // the core, which ends the loop when its windows are gone, is not told about it.
    void adopt_child(GtkWidget* window) {
        std::string label;
        do
            label = "weft-child-" + std::to_string(++children_opened_);
        while (windows_.contains(label));
        add_window(label, window);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                             static_cast<GtkBackend*>(data)->windows_.erase(label_of(w));
                         }),
                         this);
    }

    // Destroying the web views lets the engine write out cookies and storage before exit.
    void close_all_windows() {
        gtk::destroy_open_dialogs();
        while (!windows_.empty())
            gtk_widget_destroy(windows_.begin()->second);
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }

    Events events_;
    gtk::WebContext web_;
    std::function<void()> ready_;
    std::map<std::string, GtkWidget*> windows_;
    gtk::GtkPagePlatform page_platform_{[this](const std::string& label) -> GtkWidget* {
                                            auto found = windows_.find(label);
                                            return found == windows_.end() ? nullptr
                                                                           : found->second;
                                        },
                                        [this] {
                                            std::vector<std::string> labels;
                                            for (const auto& [label, window] : windows_)
                                                labels.push_back(label);
                                            return labels;
                                        }};
    gtk::ChildWindowHost children_{[this](GtkWidget* window) { adopt_child(window); }};
    unsigned children_opened_ = 0;
    bool quitting_ = false;
    int exit_code_ = 0;
};

} // namespace

std::unique_ptr<Backend> make_platform_backend() {
    return std::make_unique<GtkBackend>();
}

} // namespace weft
