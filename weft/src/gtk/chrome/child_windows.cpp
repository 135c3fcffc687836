#include "child_windows.hpp"

#include "core/chrome/recovery.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"
#include "gtk/window_builder.hpp"

namespace weft::gtk {
namespace {

constexpr int default_width = 800;
constexpr int default_height = 600;
constexpr int smallest_side = 100;

struct Opener {
    GtkWidget* window;
    ChildWindowHost* host;
    PopupLimit limit;
};

bool may_open(const char* uri) {
    return !uri || !*uri || g_str_equal(uri, "about:blank") || g_str_has_prefix(uri, "http://") ||
           g_str_has_prefix(uri, "https://");
}

void follow_title(WebKitWebView* view, GParamSpec*, gpointer window) {
    const char* title = webkit_web_view_get_title(view);
    if (!title || !*title) title = webkit_web_view_get_uri(view);
    gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

// The size the page asked for, within the opener's screen.
void apply_requested_size(GtkWindow* window, WebKitWebView* view, GtkWidget* opener) {
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
    int width = asked.width > 0 ? asked.width : default_width;
    int height = asked.height > 0 ? asked.height : default_height;
    GdkDisplay* display = gtk_widget_get_display(opener);
    GdkWindow* placed = gtk_widget_get_window(opener);
    if (GdkMonitor* monitor = placed ? gdk_display_get_monitor_at_window(display, placed)
                                     : gdk_display_get_primary_monitor(display)) {
        GdkRectangle work;
        gdk_monitor_get_workarea(monitor, &work);
        width = std::min(width, work.width);
        height = std::min(height, work.height);
    }
    gtk_window_set_default_size(window, std::max(width, smallest_side),
                                std::max(height, smallest_side));
}

// A new web view waiting for its window; the opener may be gone by the time it is ready.
struct PendingChild {
    GObjectWeak<GtkWidget> opener_window;
    ChildWindowHost* host;

    PendingChild(GtkWidget* window, ChildWindowHost* host) : opener_window(window), host(host) {}
};

void on_ready_to_show(WebKitWebView* view, gpointer data) {
    auto* pending = static_cast<PendingChild*>(data);
    auto opener_window = pending->opener_window.get();
    if (!opener_window) {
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
    dress_page_window(widget, std::nullopt, "");
    open_child_windows(widget, pending->host);
    follow_title(view, nullptr, widget);
    g_signal_connect(view, "notify::title", G_CALLBACK(follow_title), widget);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), widget);
    gtk_widget_show_all(widget);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* opener = static_cast<Opener*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!may_open(uri)) return nullptr;
    if (!opener->limit.allow(webkit_navigation_action_is_user_gesture(action), Clock::now()))
        return nullptr;
    GtkWidget* child = webkit_web_view_new_with_related_view(view);
    g_signal_connect_data(child, "ready-to-show", G_CALLBACK(on_ready_to_show),
                          user_data<PendingChild>(opener->window, opener->host),
                          delete_closure_data<PendingChild>, GConnectFlags(0));
    return child;
}

} // namespace

void open_child_windows(GtkWidget* window, ChildWindowHost* host) {
    WebKitWebView* view = web_view_of(window);
    if (!view || !host) return;
    auto* opener = attach<Opener>(view, "weft-child-windows", window, host, PopupLimit{});
    g_signal_connect(view, "create", G_CALLBACK(on_create), opener);
}

} // namespace weft::gtk
