#pragma once
// The page's requests for what the user should decide on: the clipboard's content,
// notifications, location, camera, microphone and the screen. Each is a question in a
// dialog over the window, as a browser asks; closing the dialog is a no.
#include <webkit2/webkit2.h>

namespace vyn::shell::webkitgtk {

// Asks the user when `request` is of a kind the user decides on, and answers it with the
// user's choice once the dialog is answered; refuses every other kind at once. Always
// takes the request (the engine's own default is never used).
void answer_permission(WebKitWebView* view, WebKitPermissionRequest* request);

}  // namespace vyn::shell::webkitgtk
