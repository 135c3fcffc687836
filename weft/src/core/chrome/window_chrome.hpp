#pragma once

#include "core/pages/origin.hpp"
#include "weft/window_entry.hpp"

#include <optional>
#include <string>

namespace weft::chrome {

// The chrome a window gets: which pieces a backend attaches around its page. One place decides
// it, from what the window is: an entry of the application, or a window that a page opened.
struct WindowChrome {
    // The site the window belongs to, and the address that takes the page back to it: the
    // origin bar shows while the page is away from it (always, with no home), and crash
    // recovery loads the address when the page has none of its own.
    std::optional<Origin> home;
    std::string home_address;

    bool transport_guard = true;       // no frame navigates to the bridge's transport
    bool print_requests = true;        // the pages' print requests: one dialog, bursts dropped
    bool file_drops = true;            // drags of local files are taken by the shell
    bool recovery = true;              // crashes, failed loads and bad certificates
    bool page_keys = true;             // reload, print, the find bar and history keys and buttons
    bool origin_bar = true;            // the bar above a page away from its home
    bool link_hints = true;            // where a pointed-at or focused link leads
    bool downloads = true;             // gestures, questions and the download shelf
    bool site_permissions = true;      // the permission questions and desktop notifications
    bool leave_question = true;        // the page's beforeunload question
    bool close_questions = true;       // the steps before the window closes at the user's request
    bool child_windows = true;         // the pages may open windows of their own
    bool autofill = true;              // earlier form entries offered under a field
    bool remember_form_entries = true; // what the user submits is kept for autofill
};

// The chrome of a window made from `entry`, whose page starts at `entry.url`.
WindowChrome chrome_for_entry(const WindowEntry& entry);

// The chrome of a window that a page opened: no home (the origin bar always shows), no close
// questions and no autofill; it takes dropped files and its pages may open windows in turn.
WindowChrome chrome_for_child();

} // namespace weft::chrome
