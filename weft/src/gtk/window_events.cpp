#include "window_events.hpp"

#include "core/chrome/close_steps.hpp"
#include "glib_handles.hpp"
#include "page_frame.hpp"
#include "page_platform.hpp"

#include <gdk/gdkwayland.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace weft::gtk {
namespace {

constexpr const char* reporter_key = "weft-window-reports";

// What a window reports through, until the window is being destroyed.
struct Reporter {
    WindowReports reports;
    bool open = true;
    bool closing = false;      // the user asked to close it; it closes once its page has heard
    WindowListening listening; // what its page listens for, as the core tells
    GtkSettings* settings = nullptr; // not owned: GTK keeps one per screen for the process
    std::vector<gulong> settings_handlers;

    void operator()(const WindowEvent& event) const {
        if (open && reports.event) reports.event(event);
    }
};

Reporter& reporter_of(GtkWidget* window) {
    return *attached<Reporter>(window, reporter_key);
}

gboolean on_configure(GtkWidget* window, GdkEventConfigure* event, gpointer data) {
    // GDK gives a top-level window's configure position in root coordinates, logical pixels. A
    // Wayland client is never told where its window is: GDK's position there is always 0, 0.
    // The configured size is the whole surface, which on Wayland holds the title bar and shadow
    // that GTK draws itself; the window's own size leaves them out.
    const auto& report = *static_cast<Reporter*>(data);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    report(window_event::Resized{{width, height}});
    if (!GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window)))
        report(window_event::Moved{{event->x, event->y}});
    return FALSE;
}

void on_active_changed(GtkWindow* window, GParamSpec*, gpointer data) {
    const auto& report = *static_cast<Reporter*>(data);
    if (gtk_window_is_active(window))
        report(window_event::FocusGained{});
    else
        report(window_event::FocusLost{});
}

// How long a close request waits at most for the page to run what it was sent about it.
constexpr guint close_grace_ms = guint(close_request_grace.count());

// Destroys a window that the user asked to close, once: after its page has run the scripts
// sent to it about the request, or when the grace period ends, whichever comes first.
struct DeferredClose {
    GObjectRef<GtkWidget> window; // one reference until the close is done
    bool done = false;

    void run() {
        if (std::exchange(done, true)) return;
        // A window destroyed meanwhile (the loop ended) is left alone.
        if (reporter_of(window.get()).open) gtk_widget_destroy(window.get());
    }
};

void on_page_caught_up(GObject* view, GAsyncResult* result, gpointer data) {
    auto close = take_user_data<std::shared_ptr<DeferredClose>>(data);
    GErrorSlot error;
    GObjectHandle<JSCValue> value(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    (*close)->run();
}

// The user asked to close the window. A page that listens for the request hears it before its
// window is gone: scripts reach a web view in order, so once a script sent after the report has
// run, the page has run its listeners. Nothing keeps the window open longer than the grace
// period, whatever the page does; a window whose page does not listen closes at once.
gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
    auto& reporter = *static_cast<Reporter*>(data);
    if (reporter.closing) return TRUE; // already on its way
    reporter(window_event::CloseRequested{});
    WebKitWebView* view = web_view_of(window);
    if (!view || !reporter.listening.close_requests) return FALSE;
    reporter.closing = true;
    auto close = std::make_shared<DeferredClose>(DeferredClose{retain(window)});
    webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr, nullptr, on_page_caught_up,
                                        user_data<std::shared_ptr<DeferredClose>>(close));
    g_timeout_add_full(G_PRIORITY_DEFAULT, close_grace_ms, run_work_once,
                       work_data([close] { close->run(); }), free_work);
    return TRUE;
}

void on_scale_changed(GtkWidget* window, GParamSpec*, gpointer data) {
    (*static_cast<Reporter*>(data))(
        window_event::ScaleFactorChanged{gtk_widget_get_scale_factor(window)});
}

void on_theme_setting_changed(GtkSettings*, GParamSpec*, gpointer window) {
    reporter_of(GTK_WIDGET(window))(window_event::ThemeChanged{theme_of(GTK_WIDGET(window))});
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    const auto& reporter = *static_cast<Reporter*>(data);
    if (event == WEBKIT_LOAD_COMMITTED && reporter.open && reporter.reports.page_replaced)
        reporter.reports.page_replaced();
}

void on_destroy(GtkWidget*, gpointer data) {
    auto& reporter = *static_cast<Reporter*>(data);
    reporter.open = false;
    for (gulong handler : reporter.settings_handlers)
        g_signal_handler_disconnect(reporter.settings, handler);
    reporter.settings_handlers.clear();
}

} // namespace

Reporter* find_reporter(GtkWidget* window) {
    return attached<Reporter>(window, reporter_key);
}

void set_page_listening(GtkWidget* window, WindowListening listening) {
    if (Reporter* reporter = find_reporter(window)) reporter->listening = listening;
}

WindowListening page_listening(GtkWidget* window) {
    Reporter* reporter = find_reporter(window);
    return reporter ? reporter->listening : WindowListening{};
}

void report_window_event(GtkWidget* window, const WindowEvent& event) {
    if (Reporter* reporter = find_reporter(window)) (*reporter)(event);
}

void report_window_events(GtkWidget* window, WindowReports reports) {
    auto* reporter = attach<Reporter>(window, reporter_key);
    reporter->reports = std::move(reports);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), reporter);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), reporter);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), reporter);
    g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_changed), reporter);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), reporter);
    reporter->settings = gtk_settings_get_for_screen(gtk_widget_get_screen(window));
    for (const char* setting :
         {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"})
        reporter->settings_handlers.push_back(g_signal_connect(
            reporter->settings, setting, G_CALLBACK(on_theme_setting_changed), window));

    WebKitWebView* view = web_view_of(window);
    if (!view) return;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), reporter);
}

} // namespace weft::gtk
