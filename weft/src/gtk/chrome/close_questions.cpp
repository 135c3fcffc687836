#include "close_questions.hpp"

#include "chrome_presenter.hpp"
#include "core/chrome/close_journey.hpp"
#include "downloads.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"

#include <memory>

namespace weft::gtk {
namespace {

constexpr const char* closing_key = "weft-closing";
constexpr const char* leaving_key = "weft-leave-question";

// The page's question about leaving it, per web view.
struct Leaving {
    explicit Leaving(WebKitWebView* view) : presenter(GTK_WIDGET(view)) {}
    GtkChromePresenter presenter;
    chrome::LeaveQuestion question{presenter};
};

// What the core's close journey needs of the window. The window's own data.
struct Closing final : ClosingWindow {
    explicit Closing(GtkWidget* window)
        : window(window),
          presenter(web_view_of(window) ? GTK_WIDGET(web_view_of(window)) : window) {}

    bool ask_page_to_close() override {
        WebKitWebView* view = web_view_of(window);
        if (!view) return false;
        webkit_web_view_try_close(view);
        return true;
    }
    unsigned running_downloads() override { return gtk::running_downloads(window); }
    void cancel_downloads() override { gtk::cancel_downloads(window); }
    void leave_page() override {
        if (Leaving* leaving = attached<Leaving>(web_view_of(window), leaving_key))
            leaving->question.leave();
    }
    void close_window() override { gtk_window_close(GTK_WINDOW(window)); }

    GtkWidget* window; // weak: this is the window's own data
    GtkChromePresenter presenter;
    chrome::CloseJourney journey{presenter, *this};
};

Closing* closing_of_view(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return top && gtk_widget_is_toplevel(top) ? attached<Closing>(top, closing_key) : nullptr;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        return FALSE;
    auto* leaving = static_cast<Leaving*>(data);
    if (leaving->question.open()) {
        // One question at a time: a second one stays on the page.
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    }
    // Answered later: the engine's question is kept until then.
    auto held =
        std::make_shared<WebKitHandle<WebKitScriptDialog>>(webkit_script_dialog_ref(dialog));
    auto settle = [held](bool leave) {
        webkit_script_dialog_confirm_set_confirmed(held->get(), leave);
        webkit_script_dialog_close(held->get());
    };
    auto kept = [view] {
        if (Closing* c = closing_of_view(view)) c->journey.page_kept();
    };
    if (leaving->question.page_asks(settle, kept))
        if (Closing* c = closing_of_view(view)) c->journey.page_asking();
    return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    // Going ahead, on to the window's other handlers: the close goes on.
    return static_cast<Closing*>(data)->journey.close_requested() ? FALSE : TRUE;
}

void on_page_close(WebKitWebView*, gpointer data) {
    static_cast<Closing*>(data)->journey.page_agreed();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Closing*>(data)->journey.page_replaced();
}

} // namespace

void ask_before_closing(GtkWidget* window) {
    auto* c = attach<Closing>(window, closing_key, window);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), c);
    if (WebKitWebView* view = web_view_of(window)) {
        g_signal_connect(view, "close", G_CALLBACK(on_page_close), c);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), c);
    }
}

void ask_before_leaving(WebKitWebView* view) {
    auto* leaving = attach<Leaving>(view, leaving_key, view);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), leaving);
}

} // namespace weft::gtk
