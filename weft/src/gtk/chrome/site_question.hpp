#pragma once

#include "core/chrome/questions.hpp"

#include <gtk/gtk.h>
#include <string>

namespace weft::gtk {

// The texts of a question (core/chrome/questions.hpp): its refusing button answers
// GTK_RESPONSE_REJECT, the default, and its allowing one GTK_RESPONSE_ACCEPT.
using SiteQuestion = chrome::Question;

// A yes-or-no question about what a site wants, not yet shown, transient for the window that
// holds `view` and destroyed with it.
GtkWidget* new_site_question(GtkWidget* view, const SiteQuestion& question);

// The origin ("scheme://host[:port]") of an address, as the engine names it; "" for none.
std::string origin_of_uri(const char* uri);

} // namespace weft::gtk
