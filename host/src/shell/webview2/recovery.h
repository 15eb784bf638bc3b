#pragma once
// Bringing a window's page back after the runtime reported a failed process
// (ProcessFailed). The states of one window (OpenWindow):
//
//   live ──render process exited──▶ reloading: the same view loads the page again
//     │                               (scripts wait for that load, not the error page's)
//     ├──unresponsive, and still 10 s later──▶ replacing: a new view in the same
//     │                               environment
//     ├──browser process exited──▶ replacing, once the old browser has gone
//     │                               (BrowserProcessExited, or a back-off) and a new
//     │                               environment exists
//     └──the fourth failure in five minutes──▶ given up: the loading page with an
//                                     error text; no more recoveries
//
// In every state the window closes as ever. The view that failed is never spoken to again
// once it is replaced: its events carry an old number and are ignored. What the new or
// reloaded page shows is what the old one showed (ShownPage): the service's page after the
// hand-over, else the loading page with the scripts that ran in it, which run again before
// any that came meanwhile. The launcher behind it (its service, its readiness watcher) never
// notices. The timing is RecoveryPolicy's (shell/recovery_policy.h).
#include "shell/webview2/running_app.h"

namespace vyn::shell::webview2 {

// The events of the window's web view number `number` (OpenWindow::web_view_number).
WebViewHost::Events web_view_events(Core& core, OpenWindow& w, unsigned number);

// Registers for the environment's BrowserProcessExited, where the runtime has it.
void watch_browser_exit(Core& core);

}  // namespace vyn::shell::webview2
