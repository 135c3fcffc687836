#include "window_journeys.hpp"

#include "chrome_presenter.hpp"
#include "close_questions.hpp"
#include "downloads.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"
#include "page_recovery.hpp"
#include "site_permissions.hpp"

namespace weft::gtk {
namespace {

constexpr const char* seat_key = "weft-journeys";
constexpr const char* child_key = "weft-child-journeys";

// Where a view's pieces find the journeys: shared by the view and its window's presenters, so
// that whichever goes first leaves the other a sound place.
struct Seat {
    chrome::WindowJourneys* journeys = nullptr;
};
using SharedSeat = std::shared_ptr<Seat>;

class GtkWindowPresenters final : public WindowPresenters {
  public:
    GtkWindowPresenters(GtkWidget* window, WebKitWebView* view, SharedSeat seat)
        : view_(view), seat_(std::move(seat)), presenter_(GTK_WIDGET(view)),
          closing_(closing_window(window)), page_(recovering_page(view)) {
        destroyed_ = g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), this);
    }
    ~GtkWindowPresenters() override {
        if (view_) g_signal_handler_disconnect(view_, destroyed_);
    }
    GtkWindowPresenters(const GtkWindowPresenters&) = delete;
    GtkWindowPresenters& operator=(const GtkWindowPresenters&) = delete;

    ChromePresenter& presenter() override { return presenter_; }
    ClosingWindow& closing() override { return *closing_; }
    RecoveringPage& page() override { return *page_; }
    PageDownloads& downloads() override { return engine_downloads(); }
    PermissionAnswers* answers() override { return view_ ? remembered_answers(view_) : nullptr; }
    void reach(chrome::WindowJourneys* journeys) override { seat_->journeys = journeys; }

  private:
    // The view goes (its window closed, or the loop ended) while the journeys may still be
    // kept: nothing reaches them from now on, and no question or timer of theirs is left.
    static void on_view_destroyed(GtkWidget*, gpointer data) {
        auto* self = static_cast<GtkWindowPresenters*>(data);
        self->seat_->journeys = nullptr;
        self->presenter_.end_all();
        self->view_ = nullptr;
    }

    WebKitWebView* view_; // null once it is destroyed
    gulong destroyed_ = 0;
    SharedSeat seat_;
    GtkChromePresenter presenter_;
    std::unique_ptr<ClosingWindow> closing_;
    std::unique_ptr<RecoveringPage> page_;
};

} // namespace

void prepare_journeys(WebKitWebView* view) {
    attach<SharedSeat>(view, seat_key, std::make_shared<Seat>());
}

std::unique_ptr<WindowPresenters> window_presenters(GtkWidget* window) {
    WebKitWebView* view = web_view_of(window);
    SharedSeat* seat = attached<SharedSeat>(view, seat_key);
    if (!seat) return nullptr;
    return std::make_unique<GtkWindowPresenters>(window, view, *seat);
}

void attach_child_journeys(GtkWidget* window, const chrome::WindowChrome& chrome) {
    auto presenters = window_presenters(window);
    if (!presenters) return;
    attach<chrome::AttachedJourneys>(web_view_of(window), child_key, chrome, std::move(presenters));
}

chrome::WindowJourneys* journeys_of(WebKitWebView* view) {
    SharedSeat* seat = attached<SharedSeat>(view, seat_key);
    return seat ? (*seat)->journeys : nullptr;
}

} // namespace weft::gtk
