#include "window_journeys.hpp"

#include "chrome_presenter.hpp"
#include "close_questions.hpp"
#include "downloads.hpp"
#include "gtk/glib_handles.hpp"
#include "page_recovery.hpp"
#include "site_permissions.hpp"

#include <memory>

namespace weft::gtk {
namespace {

constexpr const char* journeys_key = "weft-journeys";

// One window's journeys with their presenters, owned together so that the journeys go first.
// The view's own data.
struct Journeys {
    Journeys(GtkWidget* window, WebKitWebView* view, const chrome::WindowChrome& chrome)
        : presenter(GTK_WIDGET(view)), closing(closing_window(window)), page(recovering_page(view)),
          journeys(chrome, {presenter, *closing, *page, engine_downloads(),
                            [view] { return remembered_answers(view); }}) {}

    GtkChromePresenter presenter;
    std::unique_ptr<ClosingWindow> closing;
    std::unique_ptr<RecoveringPage> page;
    chrome::WindowJourneys journeys;
};

} // namespace

void attach_journeys(GtkWidget* window, WebKitWebView* view, const chrome::WindowChrome& chrome) {
    attach<Journeys>(view, journeys_key, window, view, chrome);
}

chrome::WindowJourneys* journeys_of(WebKitWebView* view) {
    Journeys* journeys = attached<Journeys>(view, journeys_key);
    return journeys ? &journeys->journeys : nullptr;
}

} // namespace weft::gtk
