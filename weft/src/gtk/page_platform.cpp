/*
 * Answers the bridge's requests about windows, monitors, the pointer, scripts, images and menus
 * with GTK, GDK and WebKitGTK calls. Methods that return a Result and take a window label resolve
 * it through window() and leave early with its error when the label is unknown; window_listening
 * and run_script have no result and ignore such a label. Geometry read from GDK is multiplied by
 * an integer scale factor on its way out, and monitor_at divides by it on the way in.
 */
#include "page_platform.hpp"

#include "glib_handles.hpp"
#include "page_frame.hpp"
#include "window_events.hpp"

#include <webkit2/webkit2.h>

namespace weft::gtk {
namespace {

// GDK works in logical pixels; pages are given physical ones.
PhysicalRect physical(const GdkRectangle& area, int scale) {
    // At scale 2, an area at (10, 20) of 300 by 200 becomes one at (20, 40) of 600 by 400.
    return {{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}};
}

// Null gives an empty optional, so callers can hand over what GDK's lookups return without a test
// of their own. The model string belongs to GDK and is copied; it too can be null.
std::optional<Monitor> monitor(GdkMonitor* monitor) {
    if (!monitor) return std::nullopt;
    GdkRectangle area, work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Monitor{model ? std::optional<std::string>(model) : std::nullopt, physical(area, scale),
                   physical(work, scale), scale};
}

WebKitWebView* view_of(GtkWidget* window) {
    return web_view_of(window);
}

// A widget has a GdkWindow only once it is realized; before that, any flag reads as false.
bool has_state(GtkWidget* window, GdkWindowState flag) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    return gdk && (gdk_window_get_state(gdk) & flag);
}

Result<void> toggle_maximized(GtkWindow* window) {
    // A window that cannot be resized is left as it is, and the call still counts as a success.
    if (!gtk_window_get_resizable(window)) return {};
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
    return {};
}

// The inspector remembers whether it is open: WebKitGTK answers no such question itself.
Result<void> toggle_developer_tools(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (!webkit_settings_get_enable_developer_extras(settings))
        return fail(ErrorKind::unsupported,
                    "the developer tools are not enabled for this web view");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    // Data that was never set reads as null and so as 0, which means closed.
    auto open = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(inspector), "weft-open"));
    // The mark keeps the handler to one per inspector; without it each toggle would connect
    // another. The handler also runs when the user closes the inspector, so that the next toggle
    // shows it again instead of closing it a second time.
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
    return {};
}

Result<Icon> to_icon(GdkPixbuf* pixbuf) {
    if (!pixbuf) return fail(ErrorKind::invalid_input, "not an image");
    // The result has an alpha channel whether or not the input had one, which the four bytes per
    // pixel below rely on. FALSE means that no colour is made transparent.
    auto rgba = adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    int width = gdk_pixbuf_get_width(rgba.get()), height = gdk_pixbuf_get_height(rgba.get());
    // Rows can be padded up to the stride, so they are copied one at a time without the padding:
    // an image 3 pixels wide gives 12 bytes a row, whatever its stride.
    int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    Icon icon{std::uint32_t(width), std::uint32_t(height), {}};
    // The cast comes first so that the product is not computed in int: 30000 by 30000 pixels take
    // 3,600,000,000 bytes, more than a 32-bit int holds.
    icon.rgba.reserve(std::size_t(width) * height * 4);
    for (int row = 0; row < height; ++row)
        icon.rgba.insert(icon.rgba.end(), pixels + row * stride, pixels + row * stride + width * 4);
    return icon;
}

} // namespace

Theme theme_of(GtkWidget* widget) {
    gboolean dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_for_screen(gtk_widget_get_screen(widget)),
                 "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
    // g_object_get hands over a copy of the string, which this handle frees.
    GCharHandle theme(name);
    // Either sign is enough: the dark preference, or a theme name ending in "-dark", such as
    // "Adwaita-dark".
    return dark || (theme && g_str_has_suffix(theme.get(), "-dark")) ? Theme::dark : Theme::light;
}

Result<GtkWidget*> GtkPagePlatform::window(const std::string& label) const {
    GtkWidget* found = windows_.find(label);
    if (!found) return fail(ErrorKind::not_found, "there is no window labelled \"" + label + "\"");
    return found;
}

Result<WindowGeometry> GtkPagePlatform::window_geometry(const std::string& label) {
    GtkWidget* widget = WEFT_TRY(window(label));
    int scale = gtk_widget_get_scale_factor(widget);
    WindowGeometry out;
    out.scale_factor = scale;
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    out.inner_size = {width * scale, height * scale};
    // Position and frame come from the GdkWindow. Before the window is realized they keep their
    // defaults, while size and scale are filled in all the same.
    if (GdkWindow* gdk = gtk_widget_get_window(widget)) {
        int x = 0, y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        out.inner_position = PhysicalPosition{x * scale, y * scale};
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        out.frame = physical(frame, scale);
    }
    return out;
}

Result<WindowState> GtkPagePlatform::window_state(const std::string& label) {
    GtkWidget* widget = WEFT_TRY(window(label));
    GtkWindow* gtk_window = GTK_WINDOW(widget);
    // Null when no title was set, which the state below reports as an empty string.
    const char* title = gtk_window_get_title(gtk_window);
    bool resizable = gtk_window_get_resizable(gtk_window);
    return WindowState{
        .title = title ? title : "",
        .theme = theme_of(widget),
        .always_on_top = has_state(widget, GDK_WINDOW_STATE_ABOVE),
        .closable = bool(gtk_window_get_deletable(gtk_window)),
        .decorated = bool(gtk_window_get_decorated(gtk_window)),
        .enabled = bool(gtk_widget_get_sensitive(widget)),
        .focused = bool(gtk_window_is_active(gtk_window)),
        .fullscreen = has_state(widget, GDK_WINDOW_STATE_FULLSCREEN),
        // GTK has no separate switches for these two: a window that can be resized can be
        // maximized, and the window manager always offers minimizing.
        .maximizable = resizable,
        .maximized = bool(gtk_window_is_maximized(gtk_window)),
        .minimizable = true,
        .minimized = has_state(widget, GDK_WINDOW_STATE_ICONIFIED),
        .resizable = resizable,
        .visible = bool(gtk_widget_is_visible(widget)),
    };
}

Result<void> GtkPagePlatform::toggle(const std::string& label, WindowToggle toggle) {
    GtkWidget* widget = WEFT_TRY(window(label));
    // Maximizing needs no web view, so it is settled before the view is looked up. Any other
    // toggle goes to the developer tools.
    if (toggle == WindowToggle::maximized) return toggle_maximized(GTK_WINDOW(widget));
    WebKitWebView* view = view_of(widget);
    if (!view) return fail(ErrorKind::not_found, "the window holds no web view");
    return toggle_developer_tools(view);
}

Result<std::optional<Monitor>> GtkPagePlatform::current_monitor(const std::string& label) {
    GtkWidget* widget = WEFT_TRY(window(label));
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // A window that is not realized yet is on no monitor: an empty answer, not an error.
    if (!gdk) return std::nullopt;
    return monitor(gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), gdk));
}

Result<std::optional<Monitor>> GtkPagePlatform::primary_monitor(const std::string& label) {
    GdkDisplay* display = gtk_widget_get_display(WEFT_TRY(window(label)));
    // A display may have no primary monitor configured; the first one then stands in. With no
    // monitors at all the pointer stays null and the answer is empty.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary && gdk_display_get_n_monitors(display) > 0)
        primary = gdk_display_get_monitor(display, 0);
    return monitor(primary);
}

Result<std::vector<Monitor>> GtkPagePlatform::monitors(const std::string& label) {
    GdkDisplay* display = gtk_widget_get_display(WEFT_TRY(window(label)));
    std::vector<Monitor> out;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        if (auto each = monitor(gdk_display_get_monitor(display, i))) out.push_back(*each);
    return out;
}

Result<std::optional<Monitor>> GtkPagePlatform::monitor_at(const std::string& label,
                                                           PhysicalPosition point) {
    GtkWidget* widget = WEFT_TRY(window(label));
    int scale = gtk_widget_get_scale_factor(widget);
    // GDK wants logical pixels, and the division truncates: at scale 2, x = 301 becomes 150. For a
    // point outside the monitors GDK picks one nearby.
    return monitor(gdk_display_get_monitor_at_point(gtk_widget_get_display(widget), point.x / scale,
                                                    point.y / scale));
}

Result<PhysicalPosition> GtkPagePlatform::cursor_position(const std::string& label) {
    GtkWidget* widget = WEFT_TRY(window(label));
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    // A display without a seat and a seat without a pointer end in the same error.
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail(ErrorKind::unavailable, "there is no pointer");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    int scale = gtk_widget_get_scale_factor(widget);
    return PhysicalPosition{x * scale, y * scale};
}

Result<PhysicalRect> GtkPagePlatform::webview_bounds(const std::string& label) {
    WebKitWebView* view = view_of(WEFT_TRY(window(label)));
    if (!view) return fail(ErrorKind::not_found, "the window holds no web view");
    GtkAllocation allocation;
    // The origin of an allocation is counted within the parent's GdkWindow, not on the screen, so
    // these bounds are no screen position.
    gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
    return physical(allocation, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
}

void GtkPagePlatform::window_listening(const std::string& label, WindowListening listening) {
    if (GtkWidget* found = windows_.find(label)) set_page_listening(found, listening);
}

void GtkPagePlatform::run_script(const std::string& label, const std::string& script) {
    GtkWidget* found = windows_.find(label);
    WebKitWebView* view = found ? view_of(found) : nullptr;
    if (!view) return;
    // The call returns before the script has run. With no callback given, its value and any error
    // it throws are dropped.
    webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

Result<Icon> GtkPagePlatform::decode_image(std::span<const std::uint8_t> bytes) {
    auto loader = adopt(gdk_pixbuf_loader_new());
    GErrorSlot error;
    // Closing tells the loader that no more bytes will come, so truncated data may be reported
    // only there. It runs only after a good write, so the error slot is filled at most once.
    bool ok = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out()) &&
              gdk_pixbuf_loader_close(loader.get(), error.out());
    if (!ok) {
        // GdkPixbufLoader warns when it is finalized unclosed, so the failing path closes it too.
        // Null keeps the first error in the slot for the message below.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        return error.fail(ErrorKind::invalid_input, "the image cannot be decoded");
    }
    // The pixbuf still belongs to the loader, so it is not adopted; to_icon copies the pixels
    // while the loader lives, and turns a null pixbuf into an error.
    return to_icon(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

Result<Icon> GtkPagePlatform::load_image(const std::string& path) {
    GErrorSlot error;
    // Unlike the loader's pixbuf, this one comes with a reference of its own, which adopt takes
    // over.
    auto pixbuf = adopt(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
    if (!pixbuf) return error.fail(ErrorKind::invalid_input, "the image cannot be read");
    return to_icon(pixbuf.get());
}

Result<void> GtkPagePlatform::edit(const std::string& label, EditCommand command) {
    WebKitWebView* view = view_of(WEFT_TRY(window(label)));
    if (!view) return fail(ErrorKind::not_found, "the window holds no web view");
    // Starting from copy leaves that case nothing to do but break, and gives the name a value on
    // any path.
    const char* name = WEBKIT_EDITING_COMMAND_COPY;
    switch (command) {
    case EditCommand::copy:
        break;
    case EditCommand::cut:
        name = WEBKIT_EDITING_COMMAND_CUT;
        break;
    case EditCommand::paste:
        name = WEBKIT_EDITING_COMMAND_PASTE;
        break;
    case EditCommand::select_all:
        name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
        break;
    case EditCommand::undo:
        name = WEBKIT_EDITING_COMMAND_UNDO;
        break;
    case EditCommand::redo:
        name = WEBKIT_EDITING_COMMAND_REDO;
        break;
    }
    // WebKit reports nothing back, so success means that the command was sent, not that the page
    // changed.
    webkit_web_view_execute_editing_command(view, name);
    return {};
}

Result<void> GtkPagePlatform::window_command(const std::string& label, WindowCommand command) {
    GtkWindow* target = GTK_WINDOW(WEFT_TRY(window(label)));
    // Any command but minimize closes. Closing goes through "delete-event", where a handler can
    // still keep the window open.
    if (command == WindowCommand::minimize)
        gtk_window_iconify(target);
    else
        gtk_window_close(target); // as the window manager's close button would
    return {};
}

Result<void> GtkPagePlatform::set_window_menu(const std::string& label,
                                              const std::optional<MenuEntry>& menu) {
    // The label is resolved first, so an unknown one leaves the menus untouched. Once the window
    // is found, the call reports success.
    menus_.set_menu_bar(WEFT_TRY(window(label)), label, menu);
    return {};
}

Result<void> GtkPagePlatform::popup_menu(const std::string& label, const MenuEntry& menu,
                                         std::optional<LogicalPosition> at) {
    // Here the outcome of the menu code is itself the answer, unlike in set_window_menu.
    return menus_.popup(WEFT_TRY(window(label)), label, menu, at);
}

} // namespace weft::gtk
