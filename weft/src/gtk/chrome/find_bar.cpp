/*
 * Searches the text of a page from a bar that is built once per web view and then only hidden and
 * shown. The buttons, the keys and the search field all end in search(), next(), previous() or
 * close(), which ask core/chrome for the step to take and pass it to the view's
 * WebKitFindController. The controller answers later through its signals, and show_status() turns
 * the answer into the label's text. The state is attached to the web view, so it is there for as
 * long as the controller can report.
 */
#include "find_bar.hpp"

#include "core/chrome/find_bar.hpp"
#include "core/chrome/user_texts.hpp"
#include "gtk/accessible.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"

#include <webkit2/webkit2.h>

namespace weft::gtk {
namespace {

constexpr const char* bar_key = "weft-find-bar";

struct FindBar {
    GtkWidget* bar;
    GtkWidget* entry;
    GObjectRef<GtkWidget> status; // held until the web view goes: its find controller reports to it
    WebKitWebView* view;

    WebKitFindController* finder() const { return webkit_web_view_get_find_controller(view); }

    // The search text is null until a search has been given to the controller, and the pointer is
    // turned into a bool here.
    bool searching() const { return webkit_find_controller_get_search_text(finder()); }

    void search() {
        const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
        // The label is cleared before the search starts, so the result for the former text does
        // not stand beside the new text while the controller is at work.
        gtk_label_set_text(GTK_LABEL(status.get()), "");
        if (chrome::find_text_changed(text ? text : "") == chrome::FindStep::finish) {
            webkit_find_controller_search_finish(finder());
            return;
        }
        // Returns at once; "found-text" or "failed-to-find-text" brings the result. With the wrap
        // option the match after the last one is the first one again.
        webkit_find_controller_search(
            finder(), text, WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
            chrome::find_max_matches);
    }

    void next() {
        if (chrome::find_next(searching()) == chrome::FindStep::next)
            webkit_find_controller_search_next(finder());
        else
            search();
    }

    void previous() {
        if (chrome::find_previous(searching()) == chrome::FindStep::previous)
            webkit_find_controller_search_previous(finder());
        else
            search();
    }

    // The steps finish and search share a branch because search() chooses between the two itself,
    // from the text in the field.
    void run(chrome::FindStep step) {
        switch (step) {
        case chrome::FindStep::next:
            return next();
        case chrome::FindStep::previous:
            return previous();
        case chrome::FindStep::close:
            return close();
        case chrome::FindStep::finish:
        case chrome::FindStep::search:
            return search();
        }
    }

    void show_status(bool found) {
        gtk_label_set_text(GTK_LABEL(status.get()),
                           std::string(chrome::find_status(found)).c_str());
    }

    // The text stays in the entry for the next opening. Finishing the search removes the
    // highlights from the page.
    void close() {
        webkit_find_controller_search_finish(finder());
        gtk_widget_hide(bar);
        gtk_widget_grab_focus(GTK_WIDGET(view));
    }
};

gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* find = static_cast<FindBar*>(data);
    chrome::FindKey key;
    if (event->keyval == GDK_KEY_Escape)
        key = chrome::FindKey::escape;
    else if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)
        key = chrome::FindKey::enter;
    else
        return FALSE;
    // Only the Shift bit is passed on, so Enter with Caps Lock on still counts as plain Enter.
    find->run(chrome::find_key(key, event->state & GDK_SHIFT_MASK));
    // The key stops here, before the search entry's own handling of Enter and Escape.
    return TRUE;
}

GtkWidget* text_button(const char* text, GCallback clicked, FindBar* find) {
    GtkWidget* button = gtk_button_new_with_label(text);
    // Swapped, so the handler gets the FindBar as its first argument, which is what the lambdas in
    // build() take.
    g_signal_connect_swapped(button, "clicked", clicked, find);
    return button;
}

FindBar* build(GtkWidget* window, WebKitWebView* view) {
    // Kept with the web view, whose find controller reports to it.
    auto* find = attach<FindBar>(view, bar_key);
    find->view = view;
    find->bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(find->bar), 4);
    find->entry = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(find->entry), texts::find_placeholder);
    gtk_entry_set_width_chars(GTK_ENTRY(find->entry), 30);
    describe_for_screen_readers(find->bar, ATK_ROLE_TOOL_BAR, texts::find_bar);
    describe_for_screen_readers(find->entry, ATK_ROLE_ENTRY, texts::find_placeholder);
    GtkWidget* status = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(find->bar), find->entry, FALSE, FALSE, 0);
    gtk_box_pack_start(
        GTK_BOX(find->bar),
        text_button(texts::find_previous, G_CALLBACK(+[](FindBar* f) { f->previous(); }), find),
        FALSE, FALSE, 0);
    gtk_box_pack_start(
        GTK_BOX(find->bar),
        text_button(texts::find_next, G_CALLBACK(+[](FindBar* f) { f->next(); }), find), FALSE,
        FALSE, 0);
    gtk_box_pack_start(GTK_BOX(find->bar), status, FALSE, FALSE, 0);
    find->status = retain(status);
    gtk_box_pack_end(
        GTK_BOX(find->bar),
        text_button(texts::find_close, G_CALLBACK(+[](FindBar* f) { f->close(); }), find), FALSE,
        FALSE, 0);

    // GtkSearchEntry waits for a short pause in typing before it emits this signal, so quick
    // typing does not start a search for each letter.
    g_signal_connect_swapped(find->entry, "search-changed",
                             G_CALLBACK(+[](FindBar* f) { f->search(); }), find);
    g_signal_connect(find->entry, "key-press-event", G_CALLBACK(on_entry_key), find);
    g_signal_connect_swapped(find->finder(), "failed-to-find-text",
                             G_CALLBACK(+[](FindBar* f) { f->show_status(false); }), find);
    g_signal_connect_swapped(find->finder(), "found-text",
                             G_CALLBACK(+[](FindBar* f) { f->show_status(true); }), find);
    add_bar(window, find->bar, false);
    return find;
}

} // namespace

void open_find_bar(GtkWidget* window) {
    WebKitWebView* view = web_view_of(window);
    if (!view) return;
    auto* find = attached<FindBar>(view, bar_key);
    if (!find) find = build(window, view);
    // The bar comes before the focus, since a hidden entry cannot take the keyboard.
    gtk_widget_show_all(find->bar);
    gtk_widget_grab_focus(find->entry);
    // Text left from the last time is searched again, because close() ended that search.
    if (*gtk_entry_get_text(GTK_ENTRY(find->entry))) find->search();
}

} // namespace weft::gtk
