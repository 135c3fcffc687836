#include "close_questions.hpp"

#include "core/chrome/close_steps.hpp"
#include "downloads.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"
#include "site_question.hpp"

#include <string>
#include <utility>

namespace weft::gtk {
namespace {

constexpr const char* closing_key = "weft-closing";
constexpr const char* leave_question_key = "weft-leave-question";
constexpr const char* script_dialog_key = "weft-script-dialog";

// How long the page has to agree or to ask, before the window closes without it.
constexpr guint page_answer_ms = 10000;

struct Closing {
    GtkWidget* window = nullptr; // weak: this is the window's own data
    CloseSteps steps;
    GtkWidget* downloads_question = nullptr;
    guint page_timer = 0;

    ~Closing() {
        stop_timer();
        drop_downloads_question();
    }

    void stop_timer() {
        if (page_timer) g_source_remove(page_timer);
        page_timer = 0;
    }

    void drop_downloads_question() {
        if (!downloads_question) return;
        GtkWidget* question = std::exchange(downloads_question, nullptr);
        g_signal_handlers_disconnect_by_data(question, this);
        gtk_widget_destroy(question);
    }
};

Closing* closing_of(GtkWidget* window) {
    return attached<Closing>(window, closing_key);
}

Closing* closing_of_view(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return top && gtk_widget_is_toplevel(top) ? closing_of(top) : nullptr;
}

int running(const Closing& c) {
    return int(running_downloads(c.window));
}

// ---- The page's question -------------------------------------------------------------------

// Answers the engine's question and forgets it; the widget is the caller's to destroy.
void settle_leave_question(GtkWidget* question, bool leave) {
    WebKitHandle<WebKitScriptDialog> dialog(static_cast<WebKitScriptDialog*>(
        g_object_steal_data(G_OBJECT(question), script_dialog_key)));
    if (!dialog) return;
    webkit_script_dialog_confirm_set_confirmed(dialog.get(), leave);
    webkit_script_dialog_close(dialog.get());
}

void perform(Closing& c, CloseSteps::Step step);

void on_leave_answer(GtkDialog* question, int response, gpointer view) {
    bool leave = response == GTK_RESPONSE_ACCEPT;
    settle_leave_question(GTK_WIDGET(question), leave);
    gtk_widget_destroy(GTK_WIDGET(question));
    // Leaving, the engine goes on with the close and says so with the view's "close" signal.
    if (!leave)
        if (Closing* c = closing_of_view(WEBKIT_WEB_VIEW(view))) perform(*c, c->steps.page_kept());
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        return FALSE;
    if (g_object_get_data(G_OBJECT(view), leave_question_key)) {
        // One question at a time: a second one stays on the page.
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    }
    if (Closing* c = closing_of_view(view)) {
        c->steps.page_asking();
        c->stop_timer();
    }
    GtkWidget* question = new_site_question(GTK_WIDGET(view), chrome::leave_page_question());
    g_object_set_data(G_OBJECT(question), script_dialog_key, webkit_script_dialog_ref(dialog));
    g_object_set_data(G_OBJECT(view), leave_question_key, question);
    g_signal_connect(question, "response", G_CALLBACK(on_leave_answer), view);
    // Gone unanswered (with its window, or closed): stay.
    g_signal_connect(question, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer v) {
                         settle_leave_question(widget, false);
                         if (g_object_get_data(G_OBJECT(v), leave_question_key) == widget)
                             g_object_set_data(G_OBJECT(v), leave_question_key, nullptr);
                     }),
                     view);
    gtk_widget_show_all(question);
    gtk_window_present(GTK_WINDOW(question));
    return TRUE;
}

// ---- The downloads question and the steps --------------------------------------------------

void on_downloads_answer(GtkDialog* question, int response, gpointer data) {
    auto* c = static_cast<Closing*>(data);
    if (c->downloads_question != GTK_WIDGET(question)) return;
    c->drop_downloads_question();
    perform(*c, c->steps.downloads_answered(response == GTK_RESPONSE_ACCEPT));
}

void ask_about_downloads(Closing& c) {
    c.drop_downloads_question();
    unsigned count = running_downloads(c.window);
    WebKitWebView* view = web_view_of(c.window);
    c.downloads_question = new_site_question(view ? GTK_WIDGET(view) : c.window,
                                             chrome::close_downloads_question(count));
    g_signal_connect(c.downloads_question, "response", G_CALLBACK(on_downloads_answer), &c);
    g_signal_connect(c.downloads_question, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                         on_downloads_answer(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT, data);
                     }),
                     &c);
    gtk_widget_show_all(c.downloads_question);
    gtk_window_present(GTK_WINDOW(c.downloads_question));
}

// Clears what stands in the way of the close: open questions (the page's counts as left), the
// page's time to answer, and the running downloads.
void clear_the_way(Closing& c) {
    c.stop_timer();
    c.drop_downloads_question();
    if (WebKitWebView* view = web_view_of(c.window))
        if (auto* question =
                static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), leave_question_key))) {
            settle_leave_question(question, true);
            gtk_widget_destroy(question);
        }
    cancel_downloads(c.window);
}

void perform(Closing& c, CloseSteps::Step step) {
    switch (step) {
    case CloseSteps::Step::wait:
        return;
    case CloseSteps::Step::ask_page: {
        WebKitWebView* view = web_view_of(c.window);
        if (!view) {
            perform(c, c.steps.page_silent(running(c)));
            return;
        }
        c.stop_timer();
        c.page_timer = g_timeout_add(
            page_answer_ms,
            +[](gpointer data) -> gboolean {
                auto* closing = static_cast<Closing*>(data);
                closing->page_timer = 0;
                perform(*closing, closing->steps.page_silent(running(*closing)));
                return G_SOURCE_REMOVE;
            },
            &c);
        webkit_web_view_try_close(view);
        return;
    }
    case CloseSteps::Step::ask_downloads:
        c.stop_timer();
        ask_about_downloads(c);
        return;
    case CloseSteps::Step::close:
        clear_the_way(c);
        // The request comes round once more, and passes.
        gtk_window_close(GTK_WINDOW(c.window));
        return;
    }
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto& c = *static_cast<Closing*>(data);
    CloseSteps::Step step = c.steps.close_requested(running(c));
    if (step == CloseSteps::Step::close) {
        clear_the_way(c);
        return FALSE; // on to the window's other handlers: the close goes ahead
    }
    perform(c, step);
    return TRUE;
}

void on_page_close(WebKitWebView*, gpointer data) {
    auto& c = *static_cast<Closing*>(data);
    perform(c, c.steps.page_agreed(running(c)));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Closing*>(data)->steps.page_replaced();
}

} // namespace

void ask_before_closing(GtkWidget* window) {
    auto* c = attach<Closing>(window, closing_key);
    c->window = window;
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), c);
    if (WebKitWebView* view = web_view_of(window)) {
        g_signal_connect(view, "close", G_CALLBACK(on_page_close), c);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), c);
    }
}

void ask_before_leaving(WebKitWebView* view) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

} // namespace weft::gtk
