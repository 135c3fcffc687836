/*
 * Carries GTK and WebKit signals to the window's journeys and their requests back to the window. A
 * delete request is held until the close journey allows it; ask_page_to_close lets the page's
 * beforeunload handling run, and its consent returns as the view's "close" signal. The signal
 * handlers look the journeys up from the view each time, and a close goes ahead when there is no
 * journey.
 */
#include "close_questions.hpp"

#include "downloads.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"
#include "window_journeys.hpp"

#include <memory>

namespace weft::gtk {
namespace {

struct GtkClosingWindow final : ClosingWindow {
    explicit GtkClosingWindow(GtkWidget* window) : window(window) {
        // GObject nulls the member through this address when the window is disposed of, so the
        // object must stay where it was made. `this->` matters: plain `window` is the
        // constructor's parameter, whose address dies with the call.
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&this->window));
    }
    ~GtkClosingWindow() override {
        if (window)
            g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    }

    WebKitWebView* view() const { return window ? web_view_of(window) : nullptr; }

    // True means that the page was asked, not that it agreed; agreement arrives later in
    // on_page_close. False means there is no page to ask.
    bool ask_page_to_close() override {
        WebKitWebView* page = view();
        if (!page) return false;
        webkit_web_view_try_close(page);
        return true;
    }
    unsigned running_downloads() override { return window ? gtk::running_downloads(window) : 0; }
    void cancel_downloads() override {
        if (window) gtk::cancel_downloads(window);
    }
    void leave_page() override {
        if (chrome::WindowJourneys* journeys = journeys_of(view()))
            if (chrome::LeaveQuestion* question = journeys->leave()) question->leave();
    }
    void close_window() override {
        // gtk_window_close sends a delete-event as a user's close does, so on_delete consults the
        // journey once more.
        if (window) gtk_window_close(GTK_WINDOW(window));
    }

    GtkWidget* window; // weak
};

chrome::CloseJourney* close_journey_of(WebKitWebView* view) {
    chrome::WindowJourneys* journeys = journeys_of(view);
    return journeys ? journeys->close() : nullptr;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    // Alerts, confirms and prompts are left to other handlers or to WebKit's own dialogs.
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        return FALSE;
    chrome::WindowJourneys* journeys = journeys_of(view);
    if (!journeys || !journeys->leave() || journeys->leave()->open()) {
        // One question at a time: a second one stays on the page.
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    }
    // Answered later: the engine's question is kept until then.
    auto held =
        std::make_shared<WebKitHandle<WebKitScriptDialog>>(webkit_script_dialog_ref(dialog));
    // Copies of this callback share the one held reference.
    journeys->page_asks_to_leave([held](bool leave) {
        webkit_script_dialog_confirm_set_confirmed(held->get(), leave);
        // A script dialog kept beyond its signal handler must be closed explicitly, or the page
        // goes on waiting for it.
        webkit_script_dialog_close(held->get());
    });
    return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer view) {
    chrome::CloseJourney* journey = close_journey_of(WEBKIT_WEB_VIEW(view));
    // Going ahead, on to the window's other handlers: the close goes on.
    return journey && !journey->close_requested() ? TRUE : FALSE;
}

void on_page_close(WebKitWebView* view, gpointer) {
    if (chrome::CloseJourney* journey = close_journey_of(view)) journey->page_agreed();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // Commit is when the new page takes the old one's place; a load at an earlier stage can still
    // fail and leave the old page standing.
    if (event == WEBKIT_LOAD_COMMITTED)
        if (chrome::CloseJourney* journey = close_journey_of(view)) journey->page_replaced();
}

} // namespace

std::unique_ptr<ClosingWindow> closing_window(GtkWidget* window) {
    return std::make_unique<GtkClosingWindow>(window);
}

void ask_before_closing(GtkWidget* window) {
    WebKitWebView* view = web_view_of(window);
    if (!view) return;
    // The view is the window's child: it outlives every delete request of the window.
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), view);
    g_signal_connect(view, "close", G_CALLBACK(on_page_close), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

void ask_before_leaving(WebKitWebView* view) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

} // namespace weft::gtk
