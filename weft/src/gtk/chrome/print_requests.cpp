/*
 * Runs printing for a web view through one non-blocking GTK dialog. A page's print signal and the
 * user's own print_page both pass a gate in PrintRequests, then meet in open_dialog, which stores
 * the dialog and its operation in the PrintState attached to the view. The dialog ends either in
 * on_response, which may print, or by being destroyed from elsewhere; each path clears the state
 * and tells the gate, so that a later request can open a new dialog.
 */
#include "print_requests.hpp"

#include "core/chrome/print_requests.hpp"
#include "gtk/glib_handles.hpp"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

namespace weft::gtk {
namespace {

struct PrintState {
    GtkWidget* dialog = nullptr;
    GObjectRef<WebKitPrintOperation> operation;
    chrome::PrintRequests requests;

    void close_dialog() {
        if (dialog) {
            // Disconnecting first keeps the destroy handler from running, so a dialog closed here
            // is not also reported through dialog_gone.
            g_signal_handlers_disconnect_by_data(dialog, this);
            gtk_widget_destroy(dialog);
            dialog = nullptr;
        }
        operation.reset();
    }
    // If the state goes while a dialog is open, the dialog must go too: its handlers hold a bare
    // pointer to this state.
    ~PrintState() { close_dialog(); }
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* state = static_cast<PrintState*>(data);
    if (response == GTK_RESPONSE_OK) {
        GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
        // The settings come as a new reference, hence adopt; the page setup below is only borrowed
        // from the dialog. Both must be read before close_dialog destroys it.
        auto settings = adopt(gtk_print_unix_dialog_get_settings(chooser));
        webkit_print_operation_set_print_settings(state->operation.get(), settings.get());
        webkit_print_operation_set_page_setup(state->operation.get(),
                                              gtk_print_unix_dialog_get_page_setup(chooser));
        webkit_print_operation_print(state->operation.get());
    }
    state->close_dialog();
    // Reached for every response, cancelling included, and the time passed is what later page
    // requests are measured against.
    state->requests.dialog_answered(Clock::now());
}

void open_dialog(WebKitWebView* view, WebKitPrintOperation* operation, PrintState* state) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // For a view outside any window, GTK returns the topmost widget it finds, which need not be a
    // window; the dialog then has no owner.
    GtkWindow* owner = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, owner);
    GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
    if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation))
        gtk_print_unix_dialog_set_settings(chooser, settings);
    if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation))
        gtk_print_unix_dialog_set_page_setup(chooser, setup);
    gtk_print_unix_dialog_set_embed_page_setup(chooser, TRUE);
    // Not modal: GTK ignores a request to close a window while another holds a modal grab.
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    state->dialog = dialog;
    // The state needs its own reference, since print_page drops its handle on return, long before
    // the user answers.
    state->operation = retain(operation);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), state);
    // Runs when something other than close_dialog destroys the dialog, such as its parent window
    // closing. GTK is already destroying it, so the pointer is only cleared.
    g_signal_connect_swapped(dialog, "destroy", G_CALLBACK(+[](PrintState* s) {
                                 s->dialog = nullptr;
                                 s->operation.reset();
                                 s->requests.dialog_gone();
                             }),
                             state);
    gtk_widget_show(dialog);
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data) {
    auto* state = static_cast<PrintState*>(data);
    if (state->requests.page_asks(Clock::now())) open_dialog(view, operation, state);
    // TRUE even for a dropped request: FALSE would let WebKit show its own print dialog.
    return TRUE;
}

constexpr const char* state_key = "weft-print-requests";

} // namespace

void handle_print_requests(WebKitWebView* view) {
    auto* state = attach<PrintState>(view, state_key);
    g_signal_connect(view, "print", G_CALLBACK(on_print), state);
}

void print_page(WebKitWebView* view) {
    auto* state = attached<PrintState>(view, state_key);
    if (!state || !state->requests.user_asks()) return;
    auto operation = adopt(webkit_print_operation_new(view));
    open_dialog(view, operation.get(), state);
}

} // namespace weft::gtk
