#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// Where windows that pages open are kept: `adopt` gives a new window a label of its own and
// tracks it until it is destroyed. Such windows are not entries of the application: they close
// with the window that opened them and never end the program by themselves.
struct ChildWindowHost {
    std::function<void(GtkWidget* window)> adopt;
};

// Gives a new window that a page opened its chrome (attach_chrome does, with the chrome of such
// windows, which lets their pages open windows in turn).
using DressChild = void (*)(GtkWidget* window, ChildWindowHost* host);

// Lets the pages of `window` open windows of their own (window.open, links with a target):
// only after a user gesture, a few at a time, and only for web addresses or a blank page
// (core/chrome/child_windows.hpp). A new window shares the opener's web process and context
// (cookies, window.opener and postMessage work), takes its size from the request's features,
// its title from its page, is transient for its opener and closes with it or on
// window.close(). `host` adopts it, then `dress` gives it its chrome.
void open_child_windows(GtkWidget* window, ChildWindowHost* host, DressChild dress);

} // namespace weft::gtk
