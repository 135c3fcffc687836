#pragma once

#include "core/chrome/permission_answers.hpp"

#include <webkit2/webkit2.h>

namespace weft::gtk {

// Keeps the answers to sites' requests for notifications, location, camera and microphone in
// the web context's data folder, and tells the engine the notification answers at its start.
// What is asked and when is the core's (the window's permission questions, window_journeys.hpp).
void handle_site_permissions(WebKitWebContext* context);

// The answers that the web view's context keeps, or null where nothing is remembered (an
// ephemeral view or context).
PermissionAnswers* remembered_answers(WebKitWebView* view);

// Per web view: routes its permission requests to its window's permission questions, and
// shows the notifications of granted pages on the desktop.
void watch_site_permissions(WebKitWebView* view);

} // namespace weft::gtk
