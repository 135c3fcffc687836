#include "window_events.hpp"

#include "glib_handles.hpp"
#include "page_frame.hpp"
#include "page_platform.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace weft::gtk {
namespace {

constexpr const char* reporter_key = "weft-window-reports";
constexpr const char* drops_key = "weft-file-drops";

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
    return *static_cast<Reporter*>(g_object_get_data(G_OBJECT(window), reporter_key));
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    // GDK gives a top-level window's configure position in root coordinates, logical pixels.
    const auto& report = *static_cast<Reporter*>(data);
    report(window_event::Resized{{event->width, event->height}});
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
constexpr guint close_grace_ms = 1000;

// Destroys a window that the user asked to close, once: after its page has run the scripts
// sent to it about the request, or when the grace period ends, whichever comes first.
struct DeferredClose {
    std::shared_ptr<GtkWidget> window; // one reference until the close is done
    bool done = false;

    void run() {
        if (std::exchange(done, true)) return;
        // A window destroyed meanwhile (the loop ended) is left alone.
        if (reporter_of(window.get()).open) gtk_widget_destroy(window.get());
    }
};

void on_page_caught_up(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<DeferredClose>> close(
        static_cast<std::shared_ptr<DeferredClose>*>(data));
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
    auto close = std::make_shared<DeferredClose>(
        DeferredClose{{GTK_WIDGET(g_object_ref(window)), g_object_unref}});
    webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr, nullptr, on_page_caught_up,
                                        new std::shared_ptr<DeferredClose>(close));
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

// -- files dragged onto the web view ------------------------------------------------------------

GdkAtom uri_list() {
    return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uri_list(GdkDragContext* context) {
    for (GList* each = gdk_drag_context_list_targets(context); each; each = each->next)
        if (GDK_POINTER_TO_ATOM(each->data) == uri_list()) return true;
    return false;
}

// A copy, or a link where the source offers no copy; never a move, which would let the source
// delete its files once the shell has them.
GdkDragAction accepted_action(GdkDragContext* context) {
    GdkDragAction offered = gdk_drag_context_get_actions(context);
    if (offered & GDK_ACTION_COPY) return GDK_ACTION_COPY;
    if (offered & GDK_ACTION_LINK) return GDK_ACTION_LINK;
    return GdkDragAction(0);
}

// The local files of a text/uri-list: "file:" URIs decoded into absolute paths. URIs of other
// schemes, and files named on another host, are left out.
std::vector<std::filesystem::path> local_paths(GtkSelectionData* selection) {
    std::vector<std::filesystem::path> paths;
    GStrvHandle uris(gtk_selection_data_get_uris(selection));
    for (gchar** uri = uris.get(); uri && *uri; ++uri) {
        gchar* host = nullptr;
        GCharHandle path(g_filename_from_uri(*uri, &host, nullptr));
        GCharHandle host_name(host);
        if (!path || !g_path_is_absolute(path.get())) continue;
        if (host_name && g_strcmp0(host_name.get(), "localhost") != 0) continue;
        paths.emplace_back(path.get());
    }
    return paths;
}

// One drag over the web view at a time, from its first motion until it leaves or drops.
struct Drops {
    GtkWidget* window = nullptr;
    GdkDragContext* context = nullptr; // one reference while the drag lasts
    bool requested = false;            // the data has been asked for
    bool known = false;                // ... and has arrived
    bool entered = false;              // the drag was reported as entered
    bool dropping = false;
    bool leaving = false; // a leave waits for the idle: GTK sends one just before every drop
    std::vector<std::filesystem::path> paths;
    LogicalPoint position;

    ~Drops() { reset(); }

    void reset() {
        if (context) g_object_unref(context);
        context = nullptr;
        requested = known = entered = dropping = leaving = false;
        paths.clear();
    }

    void follow(GdkDragContext* drag) {
        if (context == drag) return;
        reset();
        context = GDK_DRAG_CONTEXT(g_object_ref(drag));
    }

    void report(const WindowEvent& event) const { reporter_of(window)(event); }
};

Drops& drops_of(GtkWidget* view) {
    return *static_cast<Drops*>(g_object_get_data(G_OBJECT(view), drops_key));
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, int x, int y, guint time,
                        gpointer) {
    Drops& drops = drops_of(view);
    if (!offers_uri_list(context) || !accepted_action(context)) {
        gdk_drag_status(context, GdkDragAction(0), time);
        return TRUE;
    }
    drops.follow(context);
    drops.leaving = false;
    drops.position = {x, y};
    if (!drops.requested) {
        // The answer to this motion waits for the data: only a drag of local files is accepted.
        drops.requested = true;
        gtk_drag_get_data(view, context, uri_list(), time);
        return TRUE;
    }
    if (!drops.known) return TRUE;
    gdk_drag_status(context, drops.paths.empty() ? GdkDragAction(0) : accepted_action(context),
                    time);
    if (drops.entered) drops.report(window_event::DragOver{drops.position});
    return TRUE;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, int x, int y, guint time,
                      gpointer) {
    Drops& drops = drops_of(view);
    drops.follow(context);
    drops.leaving = false;
    drops.dropping = true;
    drops.position = {x, y};
    if (!offers_uri_list(context) || !accepted_action(context)) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        if (drops.entered) drops.report(window_event::DragLeft{});
        drops.reset();
        return TRUE;
    }
    gtk_drag_get_data(view, context, uri_list(), time);
    return TRUE;
}

// The data asked for arrives at the web view; its own handler never runs, so it never sees it.
void on_drag_data(GtkWidget* view, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                  guint time, gpointer) {
    g_signal_stop_emission_by_name(view, "drag-data-received");
    Drops& drops = drops_of(view);
    if (drops.context != context) return; // a drag that has ended already
    auto paths = local_paths(data);
    if (drops.dropping) {
        gtk_drag_finish(context, !paths.empty(), FALSE, time);
        if (!paths.empty())
            drops.report(window_event::DragDropped{std::move(paths), drops.position});
        else if (drops.entered)
            drops.report(window_event::DragLeft{});
        drops.reset();
        return;
    }
    if (drops.known) return;
    drops.known = true;
    drops.paths = std::move(paths);
    gdk_drag_status(context, drops.paths.empty() ? GdkDragAction(0) : accepted_action(context),
                    time);
    if (drops.paths.empty()) return;
    drops.entered = true;
    drops.report(window_event::DragEntered{drops.paths, drops.position});
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
    // The web view's own handler would tell the page: it never runs.
    g_signal_stop_emission_by_name(view, "drag-leave");
    Drops& drops = drops_of(view);
    if (drops.context != context) return;
    drops.leaving = true;
    // Both stay alive until the idle has run, however soon the window goes.
    std::shared_ptr<GtkWidget> held_view(GTK_WIDGET(g_object_ref(view)), g_object_unref);
    std::shared_ptr<GtkWidget> held_window(GTK_WIDGET(g_object_ref(drops.window)), g_object_unref);
    g_idle_add_full(G_PRIORITY_DEFAULT, run_work_once, work_data([held_view, held_window] {
                        Drops& later = drops_of(held_view.get());
                        if (!later.leaving) return; // it dropped, or came back
                        if (later.entered) later.report(window_event::DragLeft{});
                        later.reset();
                    }),
                    free_work);
}

gboolean refuse_drag_motion(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer) {
    gdk_drag_status(context, GdkDragAction(0), time);
    return TRUE;
}

gboolean refuse_drop(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
}

void swallow_leave(GtkWidget* view, GdkDragContext*, guint, gpointer) {
    g_signal_stop_emission_by_name(view, "drag-leave");
}

void take_file_drops(GtkWidget* window, WebKitWebView* view) {
    auto* drops = new Drops{.window = window};
    g_object_set_data_full(G_OBJECT(view), drops_key, drops,
                           [](gpointer p) { delete static_cast<Drops*>(p); });
    // GTK hands the web view only data of a target on its drag site's list.
    gtk_drag_dest_add_uri_targets(GTK_WIDGET(view));
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), nullptr);
}

} // namespace

void refuse_drops(WebKitWebView* view) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(refuse_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(refuse_drop), nullptr);
    g_signal_connect(view, "drag-leave", G_CALLBACK(swallow_leave), nullptr);
}

void set_page_listening(GtkWidget* window, WindowListening listening) {
    if (auto* reporter = static_cast<Reporter*>(g_object_get_data(G_OBJECT(window), reporter_key)))
        reporter->listening = listening;
}

WindowListening page_listening(GtkWidget* window) {
    auto* reporter = static_cast<Reporter*>(g_object_get_data(G_OBJECT(window), reporter_key));
    return reporter ? reporter->listening : WindowListening{};
}

void report_window_events(GtkWidget* window, WindowReports reports, bool take_drops) {
    auto* reporter = new Reporter{.reports = std::move(reports)};
    g_object_set_data_full(G_OBJECT(window), reporter_key, reporter,
                           [](gpointer p) { delete static_cast<Reporter*>(p); });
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
    if (take_drops) take_file_drops(window, view);
}

} // namespace weft::gtk
