#include "window_present.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace weft::gtk {

void present_for_another_start(GtkWindow* window, const std::string& startup_id) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_WAYLAND
    // The compositor activates a window for the token of the start that asked.
    if (GDK_IS_WAYLAND_DISPLAY(display) && !startup_id.empty())
        gdk_wayland_display_set_startup_notification_id(display, startup_id.c_str());
#endif
    // Ends that start's launch feedback, and carries its time of launch on X11.
    if (!startup_id.empty()) gtk_window_set_startup_id(window, startup_id.c_str());
#ifdef GDK_WINDOWING_X11
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
    if (GDK_IS_X11_DISPLAY(display) && shown) {
        gtk_window_present_with_time(window, gdk_x11_get_server_time(shown));
        return;
    }
#endif
    (void)display;
    gtk_window_present(window);
}

std::string own_startup_id() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        if (const char* value = g_getenv(name); value && *value) return value;
    return {};
}

} // namespace weft::gtk
