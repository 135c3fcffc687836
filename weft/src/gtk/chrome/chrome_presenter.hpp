#pragma once

#include "weft/chrome_presenter.hpp"

#include <gtk/gtk.h>
#include <map>

namespace weft::gtk {

// The chrome's questions and timers on GTK, for one window's journeys: each question a message
// dialog (site_question.hpp) transient for the window and destroyed with it, each timer a
// main-loop source. What is open when it goes is taken away without an answer.
class GtkChromePresenter final : public ChromePresenter {
  public:
    // `anchor`: the widget whose window the questions belong to (the web view).
    explicit GtkChromePresenter(GtkWidget* anchor) : anchor_(anchor) {}
    ~GtkChromePresenter() override;
    GtkChromePresenter(const GtkChromePresenter&) = delete;
    GtkChromePresenter& operator=(const GtkChromePresenter&) = delete;

    Handle ask(const ChromeQuestion& question,
               std::function<void(QuestionAnswer)> answered) override;
    void reword(Handle question, const ChromeQuestion& words) override;
    void withdraw(Handle question) override;
    Handle start_timer(std::chrono::milliseconds delay, std::function<void()> fired) override;
    void stop_timer(Handle timer) override;

    // Takes every open question away without an answer and stops every timer: the window is
    // going.
    void end_all();

  private:
    struct Asked {
        GtkChromePresenter* presenter;
        Handle handle;
        GtkWidget* dialog;
        std::function<void(QuestionAnswer)> answered;
    };
    static void on_response(GtkDialog* dialog, int response, gpointer data);
    static void on_destroy(GtkWidget* dialog, gpointer data);
    void end(Handle question, QuestionAnswer answer);

    GtkWidget* anchor_;
    Handle next_ = 0;
    std::map<Handle, Asked> questions_;
    std::map<Handle, guint> timers_; // by handle, the main loop's source
};

} // namespace weft::gtk
