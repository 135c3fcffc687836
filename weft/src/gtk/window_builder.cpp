/*
 * Turns a window entry into a GTK window around a WebKit view and starts its first load. Size,
 * position and flags go onto the bare window first; the view is then created, framed, and given
 * its chrome and event reports. Loading starts only after those are attached, and showing comes
 * last, so a hidden window loads its page too.
 */
#include "window_builder.hpp"

#include "chrome/window_chrome.hpp"
#include "glib_handles.hpp"
#include "page_frame.hpp"
#include "weft/startup_marks.hpp"
#include "window_events.hpp"
#include "window_fit.hpp"

namespace weft::gtk {
namespace {

WebKitSettings* settings_for(const WindowEntry& entry) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, !entry.javascript_disabled);
#ifdef NDEBUG
    bool devtools_default = false;
#else
    bool devtools_default = true;
#endif
    // A value in the entry wins over the build's default: devtools set to false keeps the
    // inspector off even without NDEBUG.
    webkit_settings_set_enable_developer_extras(settings,
                                                entry.devtools.value_or(devtools_default));
    if (entry.user_agent) webkit_settings_set_user_agent(settings, entry.user_agent->c_str());
    return settings;
}

void apply_position(GtkWindow* window, const WindowEntry& entry) {
    // Centering wins over coordinates, and an x without a y (or the reverse) is ignored.
    if (entry.center)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    else if (entry.x && entry.y)
        gtk_window_move(window, int(*entry.x), int(*entry.y));
}

void apply_window_flags(GtkWindow* window, const WindowEntry& entry) {
    gtk_window_set_title(window, entry.title.c_str());
    gtk_window_set_resizable(window, entry.resizable);
    gtk_window_set_deletable(window, entry.closable);
    gtk_window_set_decorated(window, entry.decorations);
    gtk_window_set_focus_on_map(window, entry.focus);
    gtk_window_set_accept_focus(window, entry.focusable);
    gtk_window_set_keep_above(window, entry.always_on_top);
    gtk_window_set_keep_below(window, entry.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, entry.skip_taskbar);
    if (entry.maximized) gtk_window_maximize(window);
    if (entry.fullscreen) gtk_window_fullscreen(window);
    if (entry.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
        // GTK applies a visual when the widget is realized, so this has to precede showing.
        // Without an RGBA visual the window keeps its default one.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(GTK_WIDGET(window), rgba);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
}

} // namespace

GtkWidget* build_window(const WindowEntry& entry, const WebContext& web, ChildWindowHost* children,
                        WindowReports reports) {
    mark_startup("window: building");
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_widget_set_name(widget, entry.label.c_str());
    fit_to_monitor(widget, entry);
    apply_position(window, entry);
    apply_window_flags(window, entry);

    auto settings = adopt(settings_for(entry));
    // The context, content manager and ephemeral mode are construct-only properties: they cannot
    // be changed once the view exists.
    GtkWidget* view = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web.context, "user-content-manager", web.content,
        "settings", settings.get(), "is-ephemeral", gboolean(entry.incognito), nullptr));
    if (entry.transparent) {
        // The view paints its own background, opaque by default, which would cover the transparent
        // window.
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    }
    mark_startup("window: web view made");
    gtk_container_add(GTK_CONTAINER(window), make_page_frame(widget, WEBKIT_WEB_VIEW(view)));

    chrome::WindowChrome chrome = chrome::chrome_for_entry(entry);
    // Before the window's reports: a close request reaches them once nothing needs asking.
    attach_chrome(widget, chrome, children);
    if (reports.event) report_window_events(widget, std::move(reports));

    mark_startup("window: chrome attached");
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), chrome.home_address.c_str());
    mark_startup("window: load started");
    if (entry.visible)
        gtk_widget_show_all(widget);
    else {
        // Showing all would map the window too. GTK 3 widgets start hidden, so these are shown one
        // by one, and showing the window later is enough to reveal the page.
        gtk_widget_show(gtk_bin_get_child(GTK_BIN(widget)));
        gtk_widget_show(gtk_widget_get_parent(view));
        gtk_widget_show(view);
    }
    return widget;
}

} // namespace weft::gtk
