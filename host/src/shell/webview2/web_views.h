#pragma once
// Creating the windows' web views. UI thread only.
#include <functional>
#include <memory>
#include <string>

#include "shell/webview2/running_app.h"

namespace vyn::shell::webview2 {

// The user has closed every window, or the exit is under way.
bool closing(const Core& core);

// Start-up failures reported from inside a runtime callback are shown from the task queue,
// because a message box must not run its modal loop inside the runtime's callback. One that
// comes once the windows are closed belongs to that end (the runtime aborts what it was
// still creating for them): the exit goes on as after any close.
void fail_later(Core& core, std::string message);

// The events a web view of the window's generation `generation` reports to.
using EventsFor = std::function<WebViewHost::Events(unsigned generation)>;

// Creates the window's web view in the current environment, going to what it showed
// (ShownPage). A creation that fails in a way that can pass is tried once more, after a
// moment, from a new environment (creation_retry.h). `done` is called once, with whether
// the web view exists; a failure has then been reported with `failure_text` in front
// (unless the window is gone).
void create_web_view(Core& core, OpenWindow& w, EventsFor events, std::string failure_text,
                     std::function<void(bool created)> done);

// Closes the window's web view and keeps it with the retired ones.
void retire(OpenWindow& w);

}  // namespace vyn::shell::webview2
