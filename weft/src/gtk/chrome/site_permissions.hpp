#pragma once

#include "core/chrome/permission_answers.hpp"

#include <webkit2/webkit2.h>

namespace weft::gtk {

// Answers sites' requests for notifications, location, camera and microphone: the user is asked
// once per origin and permission in a dialog, and the answer is kept in the web context's data
// folder. A dialog closed without an answer means no and is not remembered.
void handle_site_permissions(WebKitWebContext* context);

// The answers that the web view's context keeps, or null where nothing is remembered (an
// ephemeral view or context).
PermissionAnswers* remembered_answers(WebKitWebView* view);

// Per web view: routes its permission requests to the context's answers, and shows the
// notifications of granted pages on the desktop.
void watch_site_permissions(WebKitWebView* view);

} // namespace weft::gtk
