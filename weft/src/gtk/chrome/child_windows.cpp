/*
 * Opens windows for pages in the two stages WebKit sets. The "create" handler vets the address,
 * then the gesture and rate, and hands back a bare web view; once that view reports
 * "ready-to-show", a second handler builds the GTK window around it. What the first stage needs
 * stays in an Opener attached to the opening view, and what the second needs travels in a
 * PendingChild owned by the signal connection.
 */
#include "child_windows.hpp"

#include "core/chrome/child_windows.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"

namespace weft::gtk {
namespace {

// One is attached to each opening view, so the popup limit carries its state from one "create"
// signal to the next.
struct Opener {
    GtkWidget* window;
    ChildWindowHost* host;
    DressChild dress;
    PopupLimit limit;
};

// Also called directly with a null GParamSpec. An empty title counts as none: the page's address
// stands in for it, then an empty string.
void follow_title(WebKitWebView* view, GParamSpec*, gpointer window) {
    const char* title = webkit_web_view_get_title(view);
    if (!title || !*title) title = webkit_web_view_get_uri(view);
    gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

// The size the page asked for, within the opener's screen.
void apply_requested_size(GtkWindow* window, WebKitWebView* view, GtkWidget* opener) {
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
    std::optional<chrome::WindowSize> work_area;
    GdkDisplay* display = gtk_widget_get_display(opener);
    GdkWindow* placed = gtk_widget_get_window(opener);
    // An opener that is not realized has no GdkWindow, so the primary monitor stands in. The
    // display may name no primary one either, and then work_area stays empty.
    if (GdkMonitor* monitor = placed ? gdk_display_get_monitor_at_window(display, placed)
                                     : gdk_display_get_primary_monitor(display)) {
        GdkRectangle work;
        gdk_monitor_get_workarea(monitor, &work);
        work_area = chrome::WindowSize{work.width, work.height};
    }
    auto size = chrome::child_window_size({asked.width, asked.height}, work_area);
    gtk_window_set_default_size(window, size.width, size.height);
}

// A new web view waiting for its window; the opener may be gone by the time it is ready.
struct PendingChild {
    GObjectWeak<GtkWidget> opener_window;
    ChildWindowHost* host;
    DressChild dress;

    PendingChild(GtkWidget* window, ChildWindowHost* host, DressChild dress)
        : opener_window(window), host(host), dress(dress) {}
};

void on_ready_to_show(WebKitWebView* view, gpointer data) {
    auto* pending = static_cast<PendingChild*>(data);
    auto opener_window = pending->opener_window.get();
    if (!opener_window) {
        // The view may still be floating: sinking it first gives the temporary handle a reference
        // of its own to release.
        adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view))); // nobody shows it: dropped
        return;
    }
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_transient_for(window, GTK_WINDOW(opener_window.get()));
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NORMAL);
    apply_requested_size(window, view, opener_window.get());
    gtk_container_add(GTK_CONTAINER(widget), make_page_frame(widget, view));
    pending->host->adopt(widget);
    pending->dress(widget, pending->host);
    // The title may have changed before the handler below is connected, so it is read once here.
    follow_title(view, nullptr, widget);
    g_signal_connect(view, "notify::title", G_CALLBACK(follow_title), widget);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), widget);
    gtk_widget_show_all(widget);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* opener = static_cast<Opener*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Returning null refuses the window. The address is checked first, so a refused one never
    // reaches the limit.
    if (!chrome::child_window_may_open(uri ? uri : "")) return nullptr;
    if (!opener->limit.allow(webkit_navigation_action_is_user_gesture(action), Clock::now()))
        return nullptr;
    // WebKit expects the view returned from "create" to be related to the one that asked.
    GtkWidget* child = webkit_web_view_new_with_related_view(view);
    g_signal_connect_data(child, "ready-to-show", G_CALLBACK(on_ready_to_show),
                          user_data<PendingChild>(opener->window, opener->host, opener->dress),
                          delete_closure_data<PendingChild>, GConnectFlags(0));
    return child;
}

} // namespace

// `host` is kept as a plain pointer and used when a child becomes ready, so it must outlive the
// view and its pending children.
void open_child_windows(GtkWidget* window, ChildWindowHost* host, DressChild dress) {
    WebKitWebView* view = web_view_of(window);
    if (!view || !host || !dress) return;
    auto* opener = attach<Opener>(view, "weft-child-windows", window, host, dress, PopupLimit{});
    g_signal_connect(view, "create", G_CALLBACK(on_create), opener);
}

} // namespace weft::gtk
