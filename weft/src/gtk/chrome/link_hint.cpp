/*
 * Shows the address of a link in a small label laid over the page. Signals of the web view and
 * messages from the web process change the LinkHint state, and update() then asks it for the
 * address to show, shortens it to fit and shows or hides the hint. Pointer movement takes a
 * shorter path: it only decides whether the hint stands at the left or the right. The LinkHintView
 * that ties this together is attached to the web view and is the data of every handler.
 */
#include "link_hint.hpp"

#include "core/chrome/link_hint.hpp"
#include "core/chrome/user_texts.hpp"
#include "gtk/accessible.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"
#include "gtk/web_process/extension_protocol.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace weft::gtk {
namespace {

// Used both as the key of the attached state and as the widget's name, which the selectors in
// hint_style match. A change here has to be made in the style as well.
constexpr const char* hint_key = "weft-link-hint";
// The theme's own colours, so that the hint follows a dark theme as the rest of the window.
constexpr const char* hint_style =
    "#weft-link-hint{background-color:@theme_base_color;color:@theme_text_color;"
    "border:1px solid alpha(@theme_fg_color,0.25);border-radius:0 3px 0 0;padding:2px 6px;}"
    "#weft-link-hint.right{border-radius:3px 0 0 0;}";

struct LinkHintView {
    LinkHintView(WebKitWebView* view, GtkWidget* hint, GtkWidget* label)
        : view(view), hint(hint), label(label) {}

    WebKitWebView* view;
    GtkWidget* hint;
    GtkWidget* label;
    chrome::LinkHint state;
    // Empty while the pointer is off the page; otherwise its last place, in the view's
    // coordinates.
    std::optional<chrome::HintPointer> pointer;
    // Must agree with the alignment set in make_hint(), because place_away_from_pointer() changes
    // the widget only when the side changes.
    chrome::HintSide side = chrome::HintSide::left;

    // Where the hint stands now, and where it would stand on either side.
    chrome::HintBox place(chrome::HintSide at) const {
        const int page_width = gtk_widget_get_allocated_width(GTK_WIDGET(view));
        const int page_height = gtk_widget_get_allocated_height(GTK_WIDGET(view));
        const int width = gtk_widget_get_allocated_width(hint);
        const int height = gtk_widget_get_allocated_height(hint);
        // On a page of 1000 by 700, a hint of 300 by 20 has its left place at (0, 680) and its
        // right place at (700, 680).
        return {at == chrome::HintSide::left ? 0 : page_width - width, page_height - height, width,
                height};
    }

    void place_away_from_pointer() {
        // A hidden hint is left where it is; update() calls this again after showing it.
        if (!gtk_widget_get_visible(hint)) return;
        // Both places are worked out afresh, whichever side the hint is on now.
        auto to = chrome::link_hint_side(pointer, place(chrome::HintSide::left),
                                         place(chrome::HintSide::right));
        // This also runs on each "size-allocate" of the hint, so it must not touch the layout when
        // nothing has changed.
        if (to == side) return;
        side = to;
        const bool right = side == chrome::HintSide::right;
        gtk_widget_set_halign(hint, right ? GTK_ALIGN_END : GTK_ALIGN_START);
        GtkStyleContext* style = gtk_widget_get_style_context(hint);
        if (right)
            gtk_style_context_add_class(style, "right");
        else
            gtk_style_context_remove_class(style, "right");
    }

    // About how wide a character of the hint's font is, in pixels.
    int char_width() const {
        constexpr const char* sample = "abcdefghijklmnopqrstuvwxyz0123456789/.-";
        auto layout = adopt(gtk_widget_create_pango_layout(label, sample));
        int width = 0;
        pango_layout_get_pixel_size(layout.get(), &width, nullptr);
        // The sample has 39 characters: if it is 312 pixels wide, the result is 312 / 39 = 8. The
        // division rounds down.
        return width / int(std::strlen(sample));
    }

    // Brings the widget in line with `state`, and has to follow each change of it. An empty
    // address means there is nothing to show.
    void update() {
        const std::string& address = state.address();
        if (address.empty()) {
            gtk_widget_hide(hint);
            return;
        }
        const auto chars =
            chrome::link_hint_chars(gtk_widget_get_allocated_width(GTK_WIDGET(view)), char_width());
        // Cut to the number of characters that core/chrome allows for the current width of the
        // page, so the address is fitted anew on each update.
        gtk_label_set_text(GTK_LABEL(label), chrome::elide_address(address, chars).c_str());
        // Shown first, because place_away_from_pointer() does nothing for a hidden hint.
        gtk_widget_show(hint);
        place_away_from_pointer();
    }
};

LinkHintView* hint_of(gpointer data) {
    return static_cast<LinkHintView*>(data);
}

void on_mouse_target(WebKitWebView*, WebKitHitTestResult* target, guint, gpointer data) {
    const char* uri = webkit_hit_test_result_context_is_link(target)
                          ? webkit_hit_test_result_get_link_uri(target)
                          : nullptr;
    // An empty address tells the state that no link is under the pointer.
    hint_of(data)->state.hovered(uri ? uri : "");
    hint_of(data)->update();
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    hint_of(data)->pointer = chrome::HintPointer{int(event->x), int(event->y)};
    hint_of(data)->place_away_from_pointer();
    // FALSE here and in on_leave() lets the web view handle the event too, so hovering in the page
    // goes on working.
    return FALSE;
}

gboolean on_leave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    // A pointer grab (a button held) or an inner window crossed is no leaving.
    if (event->mode != GDK_CROSSING_NORMAL || event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    hint_of(data)->pointer.reset();
    hint_of(data)->state.pointer_left();
    hint_of(data)->update();
    return FALSE;
}

// The web-process extension's report of the link that got or lost the keyboard focus.
gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    // Other messages, such as those for form autofill, are left to the view's other handlers.
    if (std::strcmp(webkit_user_message_get_name(message), link_focus_message) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    gsize length = 0;
    const char* address = g_variant_get_string(parameters, &length);
    // A report that is too long is dropped whole, and the hint stays as it was.
    if (length > max_link_focus_bytes) return TRUE;
    // GTK labels need valid UTF-8, so bytes that are not are replaced before the address is kept.
    hint_of(data)->state.focused(take_string(g_utf8_make_valid(address, gssize(length))));
    hint_of(data)->update();
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Before the commit the old page and its links are still on screen.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    hint_of(data)->state.page_changed();
    hint_of(data)->update();
}

// A web process that has ended can no longer report that a link lost the focus, so the state is
// cleared from here.
void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    hint_of(data)->state.page_changed();
    hint_of(data)->update();
}

// Returns the box and hands out the label inside it through `label`.
GtkWidget* make_hint(GtkWidget** label) {
    GtkWidget* hint = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_name(hint, hint_key);
    gtk_widget_set_halign(hint, GTK_ALIGN_START);
    gtk_widget_set_valign(hint, GTK_ALIGN_END);
    // Keeps a gtk_widget_show_all() on the window from showing an empty hint. It would also stop
    // such a call on the hint itself, which is why the label is shown on its own below.
    gtk_widget_set_no_show_all(hint, TRUE);
    describe_for_screen_readers(hint, ATK_ROLE_STATUSBAR, texts::link_hint);
    auto css = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), hint_style, -1, nullptr);
    // The style applies to this one widget. Its style context keeps its own reference to the
    // provider, so the local one may go at the end of the function.
    gtk_style_context_add_provider(gtk_widget_get_style_context(hint),
                                   GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    *label = gtk_label_new("");
    gtk_label_set_single_line_mode(GTK_LABEL(*label), TRUE);
    gtk_box_pack_start(GTK_BOX(hint), *label, FALSE, FALSE, 0);
    gtk_widget_show(*label);
    return hint;
}

} // namespace

void show_link_hints(GtkWidget* window) {
    WebKitWebView* view = web_view_of(window);
    if (!view) return;
    GtkWidget* label = nullptr;
    GtkWidget* hint = make_hint(&label);
    add_over_page(window, hint);
    auto* state = attach<LinkHintView>(view, hint_key, view, hint, label);
    // Asks for motion events without a button held and for the pointer's leaving; the two handlers
    // below depend on them.
    gtk_widget_add_events(GTK_WIDGET(view), GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(view, "mouse-target-changed", G_CALLBACK(on_mouse_target), state);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), state);
    g_signal_connect(view, "leave-notify-event", G_CALLBACK(on_leave), state);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), state);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), state);
    // A new address gives the hint a new size, and its place near the pointer may change.
    g_signal_connect_swapped(
        hint, "size-allocate",
        G_CALLBACK(+[](LinkHintView* self) { self->place_away_from_pointer(); }), state);
}

} // namespace weft::gtk
