/*
 * Builds the widget tree around a window's web view and hangs the view, the box and the overlay on
 * the window as object data, so that later calls need only the window. make_page_frame has to come
 * first: until then web_view_of gives null and the two adding functions do nothing.
 */
#include "page_frame.hpp"

namespace weft::gtk {
namespace {

constexpr const char* view_key = "weft-web-view";
constexpr const char* frame_key = "weft-page-frame";
constexpr const char* overlay_key = "weft-page-overlay";

} // namespace

GtkWidget* make_page_frame(GtkWidget* window, WebKitWebView* view) {
    GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_box_pack_start(GTK_BOX(frame), overlay, TRUE, TRUE, 0);
    // These are borrowed pointers: no reference is taken and no destroy function is set.
    g_object_set_data(G_OBJECT(window), view_key, view);
    g_object_set_data(G_OBJECT(window), frame_key, frame);
    g_object_set_data(G_OBJECT(window), overlay_key, overlay);
    return frame;
}

WebKitWebView* web_view_of(GtkWidget* window) {
    return window ? static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), view_key))
                  : nullptr;
}

void add_bar(GtkWidget* window, GtkWidget* bar, bool at_top) {
    auto* frame = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), frame_key));
    if (!frame) return;
    gtk_box_pack_start(GTK_BOX(frame), bar, FALSE, FALSE, 0);
    // Index 0 puts the bar first in the box, -1 last, below the overlay and earlier bars.
    gtk_box_reorder_child(GTK_BOX(frame), bar, at_top ? 0 : -1);
}

void add_over_page(GtkWidget* window, GtkWidget* widget) {
    auto* overlay = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), overlay_key));
    if (!overlay) return;
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), widget, TRUE);
}

} // namespace weft::gtk
