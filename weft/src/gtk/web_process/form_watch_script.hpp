#pragma once

namespace weft::gtk {

// The text of form_watch.js: evaluated in the autofill script world of each frame, it gives
// the object the extension calls (watchAll, submission, fillable, report).
const char* form_watch_script();

} // namespace weft::gtk
