#include "page_recovery.hpp"

#include "error_pages.hpp"
#include "gtk/glib_handles.hpp"
#include "window_journeys.hpp"

#include <gio/gio.h>
#include <memory>

namespace weft::gtk {
namespace {

chrome::PageRecovery* recovery_of(WebKitWebView* view) {
    chrome::WindowJourneys* journeys = journeys_of(view);
    return journeys ? journeys->recovery() : nullptr;
}

// What the core's recovery needs of the web view, and the network monitor it watches.
struct GtkRecoveringPage final : RecoveringPage {
    explicit GtkRecoveringPage(WebKitWebView* view) : view(view) {}
    ~GtkRecoveringPage() override {
        if (monitor_handler) g_signal_handler_disconnect(monitor, monitor_handler);
        if (asking) g_cancellable_cancel(asking.get());
    }

    WebKitWebView* view; // weak: this is the view's own data
    GNetworkMonitor* monitor = nullptr;
    gulong monitor_handler = 0;
    GObjectHandle<GCancellable> asking; // while GIO's network monitor is being picked

    std::string address() override {
        const char* uri = webkit_web_view_get_uri(view);
        return uri && *uri && !g_str_equal(uri, "about:blank") ? uri : "";
    }
    void load(const std::string& address) override {
        webkit_web_view_load_uri(view, address.c_str());
    }
    void reload(bool bypass_cache) override {
        if (bypass_cache)
            webkit_web_view_reload_bypass_cache(view);
        else
            webkit_web_view_reload(view);
    }
    void show_crash_page(const std::string& address, const std::string& reason) override {
        gtk::show_crash_page(view, address, reason);
    }
    void show_load_failed_page(const std::string& address, const std::string& reason,
                               int retry_in_seconds) override {
        gtk::show_load_failed_page(view, address, reason, retry_in_seconds);
    }
    void show_certificate_page(const std::string& address) override {
        gtk::show_certificate_page(view, address);
    }

    // The monitor is asked for only once a load has failed: nothing of this at start. GIO
    // picks its monitor when first asked, and NetworkManager's sets itself up with synchronous
    // calls on the system bus, so it is asked on a worker thread. That thread has no main
    // context of its own, so the monitor's signals come on the main one all the same.
    void watch_network() override {
        if (monitor || asking) return;
        asking = adopt(g_cancellable_new());
        auto task = adopt(g_task_new(nullptr, asking.get(), on_monitor_picked, this));
        // GIO keeps its default monitor for the process's life: no reference is passed on.
        g_task_run_in_thread(task.get(), [](GTask* picking, gpointer, gpointer, GCancellable*) {
            g_task_return_pointer(picking, g_network_monitor_get_default(), nullptr);
        });
    }

    static void on_monitor_picked(GObject*, GAsyncResult* result, gpointer data) {
        GTask* task = G_TASK(result);
        // A cancelled question means the view has gone, and `data` with it.
        if (g_cancellable_is_cancelled(g_task_get_cancellable(task))) return;
        auto* self = static_cast<GtkRecoveringPage*>(data);
        self->asking.reset();
        auto* found = static_cast<GNetworkMonitor*>(g_task_propagate_pointer(task, nullptr));
        if (!found) return;
        self->monitor = found; // GIO's default monitor, which lives as long as the process
        self->monitor_handler = g_signal_connect(self->monitor, "network-changed",
                                                 G_CALLBACK(on_network_changed), self);
    }

    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
        if (chrome::PageRecovery* recovery =
                recovery_of(static_cast<GtkRecoveringPage*>(data)->view))
            recovery->network_changed(available);
    }
};

chrome::ProcessEnd process_end(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return chrome::ProcessEnd::crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return chrome::ProcessEnd::out_of_memory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return chrome::ProcessEnd::requested;
    default:
        return chrome::ProcessEnd::other;
    }
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    if (chrome::PageRecovery* recovery = recovery_of(view))
        recovery->process_ended(process_end(reason));
}

// Which failure the engine's error is.
chrome::LoadFailure load_failure(const GError* error) {
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
        error->domain == WEBKIT_DOWNLOAD_ERROR)
        return chrome::LoadFailure::not_shown;
    if (error->domain == G_RESOLVER_ERROR) return chrome::LoadFailure::not_found;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
            return chrome::LoadFailure::refused;
        case G_IO_ERROR_TIMED_OUT:
            return chrome::LoadFailure::timed_out;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE:
            return chrome::LoadFailure::no_network;
        case G_IO_ERROR_CONNECTION_CLOSED:
            return chrome::LoadFailure::reset;
        default:
            break;
        }
    }
    return chrome::LoadFailure::other;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error,
                        gpointer) {
    chrome::PageRecovery* recovery = recovery_of(view);
    return recovery && recovery->load_failed(uri ? uri : "", load_failure(error), error->message);
}

gboolean on_certificate_failed(WebKitWebView* view, const char* uri, GTlsCertificate*,
                               GTlsCertificateFlags, gpointer) {
    chrome::PageRecovery* recovery = recovery_of(view);
    if (!recovery) return FALSE;
    recovery->certificate_failed(uri ? uri : "");
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED)
        if (chrome::PageRecovery* recovery = recovery_of(view)) recovery->committed();
}

} // namespace

std::unique_ptr<RecoveringPage> recovering_page(WebKitWebView* view) {
    return std::make_unique<GtkRecoveringPage>(view);
}

void recover_page_failures(WebKitWebView* view) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_certificate_failed),
                     nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    // The window is gone: nothing is retried from here on, even while the engine still holds
    // the view.
    g_signal_connect(view, "destroy", G_CALLBACK(+[](WebKitWebView* gone, gpointer) {
                         if (chrome::PageRecovery* recovery = recovery_of(gone)) recovery->stop();
                     }),
                     nullptr);
}

void reload_page(WebKitWebView* view, bool bypass_cache) {
    if (chrome::PageRecovery* recovery = recovery_of(view))
        return recovery->reload_requested(bypass_cache);
    if (bypass_cache)
        webkit_web_view_reload_bypass_cache(view);
    else
        webkit_web_view_reload(view);
}

} // namespace weft::gtk
