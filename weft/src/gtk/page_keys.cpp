/*
 * Gives a window its page shortcuts for reloading, printing and finding. The handler returns TRUE
 * for a key it acted on, which ends the signal there, and FALSE for others, so that they travel on
 * to the page.
 */
#include "page_keys.hpp"

#include "find_bar.hpp"
#include "page_frame.hpp"
#include "page_recovery.hpp"
#include "print_requests.hpp"

namespace weft::gtk {
namespace {

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer) {
    WebKitWebView* view = web_view_of(window);
    if (!view) return FALSE;
    // The mask drops Caps Lock and Num Lock, which would otherwise defeat the exact comparisons
    // below.
    guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    // With Shift held, R arrives as GDK_KEY_R and is lowered to GDK_KEY_r.
    guint key = gdk_keyval_to_lower(event->keyval);
    bool ctrl = modifiers == GDK_CONTROL_MASK;
    bool ctrl_shift = modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);

    if ((key == GDK_KEY_F5 && modifiers == 0) || (key == GDK_KEY_r && ctrl)) {
        reload_page(view, false);
        return TRUE;
    }
    if ((key == GDK_KEY_r && ctrl_shift) || (key == GDK_KEY_F5 && ctrl)) {
        reload_page(view, true);
        return TRUE;
    }
    if (key == GDK_KEY_p && ctrl) {
        print_page(view);
        return TRUE;
    }
    if (key == GDK_KEY_f && ctrl) {
        open_find_bar(window);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void handle_page_keys(GtkWidget* window) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
}

} // namespace weft::gtk
