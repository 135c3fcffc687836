/*
 * Builds the dialog that puts a site's question to the user, and derives the origin text that
 * names a site. The dialog is returned unshown, so the caller connects its response handler and
 * shows it.
 */
#include "site_question.hpp"

#include "gtk/glib_handles.hpp"

#include <webkit2/webkit2.h>

namespace weft::gtk {

GtkWidget* new_site_question(GtkWidget* view, const SiteQuestion& question) {
    GtkWidget* top = view ? gtk_widget_get_toplevel(view) : nullptr;
    GtkWindow* owner = top && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
    // Message and detail go through "%s", so a percent sign in them is shown as text and not read
    // as a format.
    GtkWidget* dialog =
        gtk_message_dialog_new(owner, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_NONE, "%s", question.message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             question.detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    // GTK names a question dialog for its kind ("Question", in the desktop's language): screen
    // readers say what it asks instead.
    atk_object_set_name(gtk_widget_get_accessible(dialog), question.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.refuse.c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.allow.c_str(), GTK_RESPONSE_ACCEPT);
    // Pressing Enter straight away refuses, so granting takes a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    return dialog;
}

std::string origin_of_uri(const char* uri) {
    if (!uri) return {};
    // Parsing drops the path and query, and a port that is the scheme's default.
    WebKitHandle<WebKitSecurityOrigin> origin(webkit_security_origin_new_for_uri(uri));
    return take_string(webkit_security_origin_to_string(origin.get()));
}

} // namespace weft::gtk
