/*
 * Shows the origin of the current page in a bar when core/chrome has a text for it, judged against
 * the home origin. Each committed or finished load calls update(), which builds the bar the first
 * time it is needed and later only changes its text or hides it. The state is attached to the web
 * view and carries its own home address for the button that leads back.
 */
#include "origin_bar.hpp"

#include "core/chrome/origin_bar.hpp"
#include "core/chrome/user_texts.hpp"
#include "gtk/accessible.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"

#include <webkit2/webkit2.h>

namespace weft::gtk {
namespace {

struct OriginBar {
    GtkWidget* window;
    std::optional<Origin> home;
    std::string home_address;
    // Null until the first page that needs the bar; `label` is set along with it.
    GtkWidget* bar = nullptr;
    GtkWidget* label = nullptr;

    void build() {
        bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_name(bar, "weft-origin-bar");
        gtk_container_set_border_width(GTK_CONTAINER(bar), 3);
        describe_for_screen_readers(bar, ATK_ROLE_TOOL_BAR, texts::origin_bar);
        label = gtk_label_new("");
        gtk_label_set_selectable(GTK_LABEL(label), TRUE);
        // In a narrow window the start is cut, so the end of the host name, which tells whose site
        // it is, stays readable.
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_START);
        gtk_box_pack_start(GTK_BOX(bar), label, TRUE, TRUE, 4);
        gtk_widget_set_halign(label, GTK_ALIGN_START);
        // Decided once, when the bar is built; `home` is not changed after that.
        if (chrome::origin_bar_offers_home(home)) {
            GtkWidget* back = gtk_button_new_with_label(texts::back_home_button);
            gtk_button_set_relief(GTK_BUTTON(back), GTK_RELIEF_NONE);
            g_signal_connect_swapped(back, "clicked", G_CALLBACK(+[](OriginBar* self) {
                                         // The view is looked up at the time of the click, and
                                         // without one the click does nothing.
                                         if (WebKitWebView* view = web_view_of(self->window))
                                             webkit_web_view_load_uri(view,
                                                                      self->home_address.c_str());
                                     }),
                                     this);
            gtk_box_pack_end(GTK_BOX(bar), back, FALSE, FALSE, 0);
        }
        add_bar(window, bar, true);
    }

    void update(const char* uri) {
        auto text = chrome::origin_bar_text(home, uri ? uri : "");
        // No text means that this page needs no bar. One that was never built needs no hiding.
        if (!text) {
            if (bar) gtk_widget_hide(bar);
            return;
        }
        if (!bar) build();
        gtk_label_set_markup(GTK_LABEL(label), markup(*text).c_str());
        gtk_widget_show_all(bar);
    }

    static std::string markup(const chrome::OriginBarText& text) {
        auto escape = [](const std::string& part) {
            // The parts end up in Pango markup, where a bare ampersand or angle bracket would be
            // read as syntax. Each part is escaped by itself, so the bold tags are the only
            // markup.
            return take_string(g_markup_escape_text(part.c_str(), -1));
        };
        return escape(text.before) + "<b>" + escape(text.bold) + "</b>" + escape(text.after);
    }
};

// The bar follows committed pages only: a load that is still on its way, or never arrives,
// does not hide the bar of the page that is showing.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
        static_cast<OriginBar*>(data)->update(webkit_web_view_get_uri(view));
}

} // namespace

void show_origin_when_away(GtkWidget* window, std::optional<Origin> home,
                           const std::string& home_address) {
    WebKitWebView* view = web_view_of(window);
    if (!view) return;
    auto* state = attach<OriginBar>(view, "weft-origin-bar", window, std::move(home), home_address);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
}

} // namespace weft::gtk
