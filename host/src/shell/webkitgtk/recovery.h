#pragma once
// Bringing a window's page back after its web process ended (a crash, the memory limit).
// WebKitGTK starts a new web process for the next load in the same view, so the way back
// is a load there of what the view showed (ShownPage): the service's page after the
// hand-over, else the loading page with the scripts that ran in it, which run again before
// any that came meanwhile. How often that is tried is the shared RecoveryPolicy's; past its
// limit the loading page comes back with the error text. The launcher behind the window
// (its service, its readiness watcher) never notices.
#include <webkit2/webkit2.h>

#include "shell/webkitgtk/running_app.h"

namespace vyn::shell::webkitgtk {

// Connects the view's web-process-terminated signal to the recovery of `core`.
void recover_page_process(WebKitWebView* view, detail::WebViewCore& core);

// Sends the reload the view's ScriptRelease asks for, from the loop, unless it is no
// longer due by then.
void reload_later(detail::WebViewCore& core);

// Loads the loading page from its embedded bytes (its first load, and its recovery).
void load_start_page(detail::WebViewCore& core);

}  // namespace vyn::shell::webkitgtk
