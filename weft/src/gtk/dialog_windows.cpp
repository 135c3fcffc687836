#include "dialog_windows.hpp"

#include "window_present.hpp"

#include <gtk/gtk.h>
#include <map>
#include <string>

namespace weft::gtk {
namespace {

// What an open dialog waits for: the response of its one button, and whom to tell.
struct Pending {
    int button_response;
    std::function<void(bool)> closed;
};

std::map<GtkWidget*, Pending>& open_dialogs() {
    static std::map<GtkWidget*, Pending> dialogs; // main thread only
    return dialogs;
}

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
    case MessageKind::warning:
        return GTK_MESSAGE_WARNING;
    case MessageKind::error:
        return GTK_MESSAGE_ERROR;
    case MessageKind::info:
        break;
    }
    return GTK_MESSAGE_INFO;
}

// Button labels are mnemonic in GTK: double each underscore so that the label shows as given.
std::string literal_label(const std::string& label) {
    std::string out;
    for (char c : label) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

// Any response ends the dialog; only its button's response confirms it. Closing the window or
// pressing Escape gives GTK_RESPONSE_DELETE_EVENT.
void on_response(GtkDialog* dialog, int response, gpointer) {
    auto found = open_dialogs().find(GTK_WIDGET(dialog));
    if (found == open_dialogs().end()) return;
    Pending pending = std::move(found->second);
    open_dialogs().erase(found);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    pending.closed(response == pending.button_response);
}

} // namespace

void show_message_dialog(const MessageDialog& dialog, std::function<void(bool confirmed)> closed) {
    // Without a label the dialog gets GTK's own OK button, labelled in the user's language.
    GtkButtonsType buttons = dialog.button_label ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK;
    int button_response = dialog.button_label ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_OK;

    GtkWidget* widget =
        gtk_message_dialog_new(nullptr, GtkDialogFlags(0), message_type(dialog.kind), buttons, "%s",
                               dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
    if (dialog.button_label)
        gtk_dialog_add_button(GTK_DIALOG(widget), literal_label(*dialog.button_label).c_str(),
                              button_response);
    gtk_dialog_set_default_response(GTK_DIALOG(widget), button_response);

    open_dialogs().emplace(widget, Pending{button_response, std::move(closed)});
    g_signal_connect(widget, "response", G_CALLBACK(on_response), nullptr);
    gtk_widget_show_all(widget);
    gtk_window_present(GTK_WINDOW(widget));
}

bool present_open_dialogs(const std::string& startup_id) {
    for (auto& [widget, pending] : open_dialogs())
        present_for_another_start(GTK_WINDOW(widget), startup_id);
    return !open_dialogs().empty();
}

void destroy_open_dialogs() {
    auto dialogs = std::move(open_dialogs());
    open_dialogs().clear();
    for (auto& [widget, pending] : dialogs)
        gtk_widget_destroy(widget);
    // `dialogs` goes out of scope here: the handlers are dropped uncalled.
}

} // namespace weft::gtk
