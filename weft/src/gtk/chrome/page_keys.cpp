/*
 * Turns key presses on the window and side-button presses on its web view into page actions.
 * handle_page_keys connects two handlers; each returns TRUE once it has acted, which ends the
 * event there, and FALSE to let it travel on. Reloads go through reload_page so that the window's
 * recovery can take them, while history moves go straight to WebKit.
 */
#include "page_keys.hpp"

#include "find_bar.hpp"
#include "page_recovery.hpp"
#include "print_requests.hpp"
#include "gtk/page_frame.hpp"

namespace weft::gtk {
namespace {

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer) {
    WebKitWebView* view = web_view_of(window);
    if (!view) return FALSE;
    // Masking drops Caps Lock and Num Lock, so Ctrl+R still matches with Num Lock on. The
    // comparisons below are exact: Ctrl+Alt+R matches nothing and reaches the page.
    guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    // With Shift held GDK reports R, not r; lowering it lets one constant serve Ctrl+R and
    // Ctrl+Shift+R.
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
    // History: a window without an address bar has no other way back.
    bool alt = modifiers == GDK_MOD1_MASK;
    if (alt && (key == GDK_KEY_Left || key == GDK_KEY_KP_Left)) {
        webkit_web_view_go_back(view);
        return TRUE;
    }
    if (alt && (key == GDK_KEY_Right || key == GDK_KEY_KP_Right)) {
        webkit_web_view_go_forward(view);
        return TRUE;
    }
    return FALSE;
}

// The mouse's back and forward buttons (X buttons 8 and 9) move in the window's history.
gboolean on_button(GtkWidget* view, GdkEventButton* event, gpointer) {
    // A double click also sends a GDK_2BUTTON_PRESS after its two plain presses; acting on it
    // would move a third step.
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    if (event->button == 8) {
        webkit_web_view_go_back(WEBKIT_WEB_VIEW(view));
        return TRUE;
    }
    if (event->button == 9) {
        webkit_web_view_go_forward(WEBKIT_WEB_VIEW(view));
        return TRUE;
    }
    return FALSE;
}

} // namespace

void handle_page_keys(GtkWidget* window) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
    if (WebKitWebView* view = web_view_of(window))
        g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), nullptr);
}

} // namespace weft::gtk
