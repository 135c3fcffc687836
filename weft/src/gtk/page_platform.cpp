#include "page_platform.hpp"

#include "page_frame.hpp"

#include <map>
#include <webkit2/webkit2.h>

namespace weft::gtk {
namespace {

using nlohmann::json;

json point(int x, int y) {
    return {{"x", x}, {"y", y}};
}

json size(int width, int height) {
    return {{"width", width}, {"height", height}};
}

// Monitor geometry in physical pixels, as pages expect.
json monitor(GdkMonitor* monitor) {
    if (!monitor) return json();
    GdkRectangle area, work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model ? json(model) : json()},
            {"position", point(area.x * scale, area.y * scale)},
            {"size", size(area.width * scale, area.height * scale)},
            {"workArea",
             {{"position", point(work.x * scale, work.y * scale)},
              {"size", size(work.width * scale, work.height * scale)}}},
            {"scaleFactor", scale}};
}

WebKitWebView* view_of(GtkWidget* window) {
    return web_view_of(window);
}

bool has_state(GtkWidget* window, GdkWindowState flag) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    return gdk && (gdk_window_get_state(gdk) & flag);
}

Result<json> window_read(GtkWidget* widget, std::string_view op, const json& args) {
    GtkWindow* window = GTK_WINDOW(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    int scale = gtk_widget_get_scale_factor(widget);

    if (op == "current_monitor")
        return monitor(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
    if (op == "primary_monitor") {
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        if (!primary && gdk_display_get_n_monitors(display) > 0)
            primary = gdk_display_get_monitor(display, 0);
        return monitor(primary);
    }
    if (op == "available_monitors") {
        json out = json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
            out.push_back(monitor(gdk_display_get_monitor(display, i)));
        return out;
    }
    if (op == "monitor_from_point") {
        if (!args.is_object() || !args.value("x", json()).is_number() ||
            !args.value("y", json()).is_number())
            return fail(ErrorKind::system, "monitor_from_point takes numbers x and y");
        int x = int(args.at("x").get<double>()) / scale;
        int y = int(args.at("y").get<double>()) / scale;
        return monitor(gdk_display_get_monitor_at_point(display, x, y));
    }
    if (op == "scale_factor") return json(scale);
    if (op == "cursor_position") {
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return fail(ErrorKind::system, "there is no pointer");
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        return point(x * scale, y * scale);
    }
    if (op == "inner_position" || op == "outer_position" || op == "outer_size") {
        if (!gdk) return fail(ErrorKind::system, "the window is not realized");
        if (op == "inner_position") {
            int x = 0, y = 0;
            gdk_window_get_origin(gdk, &x, &y);
            return point(x * scale, y * scale);
        }
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        if (op == "outer_position") return point(frame.x * scale, frame.y * scale);
        return size(frame.width * scale, frame.height * scale);
    }
    if (op == "inner_size") {
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        return size(width * scale, height * scale);
    }
    if (op == "title") {
        const char* title = gtk_window_get_title(window);
        return json(title ? title : "");
    }
    if (op == "theme") {
        gboolean dark = FALSE;
        gchar* theme = nullptr;
        g_object_get(gtk_settings_get_for_screen(gtk_widget_get_screen(widget)),
                     "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
        bool is_dark = dark || (theme && g_str_has_suffix(theme, "-dark"));
        g_free(theme);
        return json(is_dark ? "dark" : "light");
    }
    if (op == "is_always_on_top") return json(has_state(widget, GDK_WINDOW_STATE_ABOVE));
    if (op == "is_closable") return json(bool(gtk_window_get_deletable(window)));
    if (op == "is_decorated") return json(bool(gtk_window_get_decorated(window)));
    if (op == "is_enabled") return json(bool(gtk_widget_get_sensitive(widget)));
    if (op == "is_focused") return json(bool(gtk_window_is_active(window)));
    if (op == "is_fullscreen") return json(has_state(widget, GDK_WINDOW_STATE_FULLSCREEN));
    // GTK has no separate switches for these two: a window that can be resized can be
    // maximized, and the window manager always offers minimizing.
    if (op == "is_maximizable") return json(bool(gtk_window_get_resizable(window)));
    if (op == "is_minimizable") return json(true);
    if (op == "is_maximized") return json(bool(gtk_window_is_maximized(window)));
    if (op == "is_minimized") return json(has_state(widget, GDK_WINDOW_STATE_ICONIFIED));
    if (op == "is_resizable") return json(bool(gtk_window_get_resizable(window)));
    if (op == "is_visible") return json(bool(gtk_widget_is_visible(widget)));
    // Identifiers that only mobile systems give a window.
    if (op == "activity_name" || op == "scene_identifier") return json();
    if (op == "internal_toggle_maximize") {
        if (!gtk_window_get_resizable(window)) return json();
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
        return json();
    }
    return fail(ErrorKind::system,
                "the window operation " + std::string(op) + " is not supported on this platform");
}

Result<json> webview_operation(GtkWidget* window, std::string_view op) {
    WebKitWebView* view = view_of(window);
    if (!view) return fail(ErrorKind::system, "the window holds no web view");
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view));
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
    if (op == "webview_position") return point(allocation.x * scale, allocation.y * scale);
    if (op == "webview_size") return size(allocation.width * scale, allocation.height * scale);
    if (op == "internal_toggle_devtools") {
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        if (!webkit_settings_get_enable_developer_extras(settings))
            return fail(ErrorKind::system, "the developer tools are not enabled for this web view");
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
        auto open = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(inspector), "weft-open"));
        if (!g_object_get_data(G_OBJECT(inspector), "weft-watched")) {
            g_object_set_data(G_OBJECT(inspector), "weft-watched", GINT_TO_POINTER(1));
            g_signal_connect(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector* i, gpointer) {
                                 g_object_set_data(G_OBJECT(i), "weft-open", GINT_TO_POINTER(0));
                             }),
                             nullptr);
        }
        if (open) {
            webkit_web_inspector_close(inspector);
        } else {
            webkit_web_inspector_show(inspector);
            g_object_set_data(G_OBJECT(inspector), "weft-open", GINT_TO_POINTER(1));
        }
        return json();
    }
    return fail(ErrorKind::system,
                "the web-view operation " + std::string(op) + " is not supported on this platform");
}

Result<Icon> to_icon(GdkPixbuf* pixbuf) {
    if (!pixbuf) return fail(ErrorKind::system, "not an image");
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    int width = gdk_pixbuf_get_width(rgba), height = gdk_pixbuf_get_height(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    Icon icon{std::uint32_t(width), std::uint32_t(height), {}};
    icon.rgba.reserve(std::size_t(width) * height * 4);
    for (int row = 0; row < height; ++row)
        icon.rgba.insert(icon.rgba.end(), pixels + row * stride, pixels + row * stride + width * 4);
    g_object_unref(rgba);
    return icon;
}

} // namespace

Result<nlohmann::json> GtkPagePlatform::window_operation(const std::string& label,
                                                         std::string_view service,
                                                         std::string_view operation,
                                                         const nlohmann::json& args) {
    GtkWidget* window = find_(label);
    if (!window) return fail(ErrorKind::system, "there is no window labelled \"" + label + "\"");
    if (service == "webview") return webview_operation(window, operation);
    return window_read(window, operation, args);
}

void GtkPagePlatform::run_script(const std::string& label, const std::string& script) {
    GtkWidget* window = find_(label);
    WebKitWebView* view = window ? view_of(window) : nullptr;
    if (!view) return;
    webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

Result<Icon> GtkPagePlatform::decode_image(std::span<const std::uint8_t> bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
              gdk_pixbuf_loader_close(loader, &error);
    if (!ok) {
        std::string message = error ? error->message : "the image cannot be decoded";
        g_clear_error(&error);
        gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
        return fail(ErrorKind::system, message);
    }
    auto icon = to_icon(gdk_pixbuf_loader_get_pixbuf(loader));
    g_object_unref(loader);
    return icon;
}

Result<Icon> GtkPagePlatform::load_image(const std::string& path) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!pixbuf) {
        std::string message = error ? error->message : "the image cannot be read";
        g_clear_error(&error);
        return fail(ErrorKind::system, message);
    }
    auto icon = to_icon(pixbuf);
    g_object_unref(pixbuf);
    return icon;
}

} // namespace weft::gtk
