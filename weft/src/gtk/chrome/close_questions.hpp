#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// Asks before a window (made with make_page_frame) closes at the user's request and loses work.
// First its page, through the engine's try-close path: a page whose beforeunload handler asks
// shows its question, and "stay" keeps the window. Then, while downloads of the window run, one
// question says how many the close cancels. Once the user agrees, or nothing needs asking, the
// request goes on to the window's other delete-event handlers at once, with the downloads
// cancelled. A page cannot hold the window open: a second request while one is handled closes
// without asking again, and so does one after the page's question was answered, until a new
// document replaces the page; a page that neither agrees nor asks in time is passed over.
// Connect it before the window's other delete-event handlers.
void ask_before_closing(GtkWidget* window);

// Per web view: the page's question about leaving it (a beforeunload handler that asks), on a
// reload or a navigation as on a close, in the program's own words.
void ask_before_leaving(WebKitWebView* view);

} // namespace weft::gtk
