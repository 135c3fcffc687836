#pragma once

#include "weft/message_dialog.hpp"

#include <functional>
#include <string>

namespace weft::gtk {

// Main thread. Shows a GTK message dialog with no owner window and returns at once. `closed`
// runs once when it ends, with true only when it ended by its button; the dialog is gone by
// then.
void show_message_dialog(const MessageDialog& dialog, std::function<void(bool confirmed)> closed);

// Main thread. Brings the open dialogs to the front for another start (see
// present_for_another_start); false when none is open.
bool present_open_dialogs(const std::string& startup_id);

// Main thread. Destroys the dialogs that are still open without calling their `closed`.
void destroy_open_dialogs();

} // namespace weft::gtk
