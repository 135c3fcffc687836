#pragma once

#include <gtk/gtk.h>
#include <string>

namespace weft::gtk {

struct SiteQuestion {
    const char* title;
    std::string message;
    const char* detail;
    const char* refuse; // GTK_RESPONSE_REJECT, the default
    const char* allow;  // GTK_RESPONSE_ACCEPT
};

// A yes-or-no question about what a site wants, not yet shown, transient for the window that
// holds `view` and destroyed with it.
GtkWidget* new_site_question(GtkWidget* view, const SiteQuestion& question);

// The origin ("scheme://host[:port]") of an address, as the engine names it; "" for none.
std::string origin_of_uri(const char* uri);

} // namespace weft::gtk
