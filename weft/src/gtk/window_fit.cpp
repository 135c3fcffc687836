/*
 * Keeps a window's default size and size limits fitted to the work area of its monitor.
 * fit_to_monitor stores a copy of the entry on the window and applies it once; later signals go
 * through refit, which looks that record up and runs apply again. The record also remembers the
 * last fit, so signals that lead to an equal fit leave the window alone.
 */
#include "window_fit.hpp"

#include "core/window_fit.hpp"
#include "glib_handles.hpp"

#include <optional>

namespace weft::gtk {
namespace {

constexpr const char* fit_key = "weft-window-fit";

struct Fitting {
    WindowEntry entry;
    std::optional<WindowFit> applied;
};

// The monitor the window is on; before it is shown, the one it will appear on: at its asked
// position, else the primary monitor, else the first.
GdkMonitor* monitor_of(GtkWidget* window, const WindowEntry& entry) {
    GdkDisplay* display = gtk_widget_get_display(window);
    // The GdkWindow exists only from realization on; until then the monitor is predicted from the
    // entry.
    if (GdkWindow* shown = gtk_widget_get_window(window))
        return gdk_display_get_monitor_at_window(display, shown);
    if (entry.x && entry.y && !entry.center)
        return gdk_display_get_monitor_at_point(display, int(*entry.x), int(*entry.y));
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
    return gdk_display_get_monitor(display, 0);
}

void apply(GtkWidget* window, Fitting& fitting) {
    Size work_area;
    if (GdkMonitor* monitor = monitor_of(window, fitting.entry)) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        work_area = {double(area.width), double(area.height)};
    }
    WindowFit fit = fit_window(fitting.entry, work_area);
    // Configure events come with moves and resizes alike, so most calls on one monitor can stop
    // here.
    if (fitting.applied == fit) return;
    fitting.applied = fit;
    GtkWindow* gtk_window = GTK_WINDOW(window);
    gtk_window_set_default_size(gtk_window, int(fit.size.width), int(fit.size.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (fit.min_size) {
        geometry.min_width = int(fit.min_size->width);
        geometry.min_height = int(fit.min_size->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (const auto& max = fitting.entry.max_size) {
        geometry.max_width = int(max->width);
        geometry.max_height = int(max->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    // GTK reads only the geometry fields whose flag is set in hints: with a minimum alone, the
    // zero maximum is not taken as a limit.
    if (hints) gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GdkWindowHints(hints));
}

void refit(GtkWidget* window) {
    if (auto* fitting = attached<Fitting>(window, fit_key)) apply(window, *fitting);
}

} // namespace

void fit_to_monitor(GtkWidget* window, const WindowEntry& entry) {
    auto* fitting = attach<Fitting>(window, fit_key, entry, std::nullopt);
    apply(window, *fitting);
    // A move to another monitor shows in the window's configure events.
    g_signal_connect(window, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) {
                         refit(w);
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(window, "notify::scale-factor",
                     G_CALLBACK(+[](GtkWidget* w, GParamSpec*, gpointer) { refit(w); }), nullptr);
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) { refit(w); }),
                     nullptr);
    // The screen outlives the window, so this handler is tied to the window's lifetime; a plain
    // connection would later call refit on a freed widget.
    g_signal_connect_object(gtk_widget_get_screen(window), "monitors-changed",
                            G_CALLBACK(+[](GdkScreen*, gpointer w) { refit(GTK_WIDGET(w)); }),
                            window, G_CONNECT_DEFAULT);
}

} // namespace weft::gtk
