#pragma once
// Bringing a window's page back after the runtime reported a failed process
// (ProcessFailed), by the shared policy's action (shell/recovery_policy.h):
//   - reload: the render process exited; the same view loads the page again once the
//     runtime's error page is there (scripts wait for that load, not the error page's);
//   - replace: the page kept hanging; a new view in the same environment;
//   - new_engine: the browser process exited; a new view in a new environment, made once
//     that browser has gone (environments.h).
// The states are the window's web view's (window_web_view.h). In every state the window
// closes as ever. What the new or reloaded page shows is what the old one showed
// (ShownPage): the service's page after the hand-over, followed within the page as it
// moves (a single-page service changes its address without a new document), else the
// loading page with the scripts that ran in it, which run again before any that came
// meanwhile. The launcher behind it (its service, its readiness watcher) never notices.
#include <functional>
#include <string>

#include "shell/webview2/running_app.h"

namespace vyn::shell::webview2 {

// Creates the window's web view with the events that keep its page and bring it back
// (see create_web_view in web_views.h for `failure_text` and `done`).
void open_web_view(Core& core, OpenWindow& w, std::string failure_text, std::function<void(bool created)> done);

}  // namespace vyn::shell::webview2
