#pragma once

#include <webkit2/webkit2.h>

namespace weft::gtk {

// Form autofill for a web view of a context whose web processes run Weft's extension
// (load_web_process_extension): what the user submits in its forms is remembered in the
// context's data folder (unless `remember` is off), and a list of the focused field's earlier
// values is offered in a popover under the field while the user types. Down and Up move in it,
// Enter or a click fills, Escape closes it and Shift+Delete forgets the chosen value.
void offer_form_autofill(WebKitWebView* view, bool remember);

} // namespace weft::gtk
