#include "window_chrome.hpp"

#include "child_windows.hpp"
#include "close_questions.hpp"
#include "downloads.hpp"
#include "form_autofill.hpp"
#include "gtk/bridge_channel.hpp"
#include "gtk/file_drags.hpp"
#include "gtk/ipc_scheme.hpp"
#include "gtk/page_frame.hpp"
#include "link_hint.hpp"
#include "origin_bar.hpp"
#include "page_keys.hpp"
#include "page_recovery.hpp"
#include "print_requests.hpp"
#include "site_permissions.hpp"
#include "window_journeys.hpp"

namespace weft::gtk {
namespace {

// The bridge's transport answers fetch and XMLHttpRequest only: no frame navigates to it.
gboolean refuse_transport_navigation(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (!is_ipc_address(webkit_uri_request_get_uri(request))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The core keeps no record of a window a page opened: its journeys are kept by its view.
void dress_child(GtkWidget* window, ChildWindowHost* host) {
    chrome::WindowChrome chrome = chrome::chrome_for_child();
    attach_chrome(window, chrome, host);
    attach_child_journeys(window, chrome);
}

} // namespace

void attach_chrome(GtkWidget* window, const chrome::WindowChrome& chrome,
                   ChildWindowHost* children) {
    WebKitWebView* view = web_view_of(window);
    if (!view) return;
    // First the place of the core's journeys, which the pieces below report to (the journeys
    // come once the window is made); then the close questions: the window's other delete
    // handlers run only once nothing needs asking.
    prepare_journeys(view);
    if (chrome.close_questions) ask_before_closing(window);
    if (chrome.transport_guard) {
        // Page calls come through the web-process extension's channel; no frame navigates to
        // the custom scheme's transport.
        carry_page_calls(view);
        g_signal_connect(view, "decide-policy", G_CALLBACK(refuse_transport_navigation), nullptr);
    }
    if (chrome.print_requests) handle_print_requests(view);
    if (chrome.file_drops) take_file_drags(window, view);
    if (chrome.recovery) recover_page_failures(view);
    if (chrome.page_keys) handle_page_keys(window);
    if (chrome.origin_bar) show_origin_when_away(window, chrome.home, chrome.home_address);
    if (chrome.link_hints) show_link_hints(window);
    if (chrome.downloads) watch_downloads(view, window);
    if (chrome.site_permissions) watch_site_permissions(view);
    if (chrome.leave_question) ask_before_leaving(view);
    if (chrome.child_windows) open_child_windows(window, children, dress_child);
    if (chrome.autofill) offer_form_autofill(view, chrome.remember_form_entries);
}

} // namespace weft::gtk
