/*
 * Keeps open questions and running timers in two maps, keyed by handles from one counter, so a
 * handle never stands for both. Questions leave through withdraw, whether the program takes them
 * back or the user answers; end adds the callback around it. A handle that is unknown or already
 * over is ignored. Dialog handlers hold pointers into the map, so an entry may go only once they
 * are disconnected.
 */
#include "chrome_presenter.hpp"

#include "gtk/glib_handles.hpp"
#include "site_question.hpp"

#include <utility>

namespace weft::gtk {

GtkChromePresenter::~GtkChromePresenter() {
    end_all();
}

void GtkChromePresenter::end_all() {
    // withdraw erases the entry, so begin() is read afresh on each turn.
    while (!questions_.empty())
        withdraw(questions_.begin()->first);
    for (auto [handle, source] : timers_)
        g_source_remove(source);
    timers_.clear();
}

ChromePresenter::Handle GtkChromePresenter::ask(const ChromeQuestion& question,
                                                std::function<void(QuestionAnswer)> answered) {
    Handle handle = ++next_;
    GtkWidget* dialog = new_site_question(anchor_, question);
    // The handlers get this entry's address, which std::map keeps valid while other questions come
    // and go.
    Asked& asked = questions_[handle] = {this, handle, dialog, std::move(answered)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), &asked);
    // Closed with its window, or by any other means than a button.
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), &asked);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    return handle;
}

void GtkChromePresenter::reword(Handle question, const ChromeQuestion& words) {
    auto found = questions_.find(question);
    if (found == questions_.end()) return;
    g_object_set(found->second.dialog, "text", words.message.c_str(), "secondary-text",
                 words.detail.c_str(), nullptr);
}

void GtkChromePresenter::withdraw(Handle question) {
    auto found = questions_.find(question);
    if (found == questions_.end()) return;
    GtkWidget* dialog = found->second.dialog;
    // Must come before the erase, which frees the handlers' data, and before the destroy, which
    // would otherwise run on_destroy and report an answer.
    g_signal_handlers_disconnect_by_data(dialog, &found->second);
    questions_.erase(found);
    gtk_widget_destroy(dialog);
}

// The question is over: it goes, and then its answer is told.
void GtkChromePresenter::end(Handle question, QuestionAnswer answer) {
    auto found = questions_.find(question);
    if (found == questions_.end()) return;
    // Moved out because withdraw frees the entry. The callback runs last, when the question is no
    // longer listed, so it may ask a new one.
    auto answered = std::move(found->second.answered);
    withdraw(question);
    if (answered) answered(answer);
}

void GtkChromePresenter::on_response(GtkDialog*, int response, gpointer data) {
    auto* asked = static_cast<Asked*>(data);
    // Closing the dialog from its title bar gives GTK_RESPONSE_DELETE_EVENT, which is neither
    // button and so counts as dismissed.
    QuestionAnswer answer = response == GTK_RESPONSE_ACCEPT   ? QuestionAnswer::allow
                            : response == GTK_RESPONSE_REJECT ? QuestionAnswer::refuse
                                                              : QuestionAnswer::dismissed;
    asked->presenter->end(asked->handle, answer);
}

void GtkChromePresenter::on_destroy(GtkWidget*, gpointer data) {
    auto* asked = static_cast<Asked*>(data);
    asked->presenter->end(asked->handle, QuestionAnswer::dismissed);
}

ChromePresenter::Handle GtkChromePresenter::start_timer(std::chrono::milliseconds delay,
                                                        std::function<void()> fired) {
    Handle handle = ++next_;
    auto work = [this, handle, fired = std::move(fired)] {
        // Forgotten before fired() runs, so a stop_timer or end_all called from there does not
        // remove the source that is running.
        timers_.erase(handle); // its source ends as this returns
        fired();
    };
    timers_[handle] = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(delay.count()), run_work_once,
                                         work_data(std::move(work)), free_work);
    return handle;
}

void GtkChromePresenter::stop_timer(Handle timer) {
    auto found = timers_.find(timer);
    if (found == timers_.end()) return;
    // GLib calls free_work as the source goes, which releases the callback without running it.
    g_source_remove(found->second);
    timers_.erase(found);
}

} // namespace weft::gtk
