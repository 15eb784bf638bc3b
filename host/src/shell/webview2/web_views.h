#pragma once
// Creating the windows' web views and the environments they come from. UI thread only.
#include <functional>
#include <memory>
#include <string>

#include "error.h"
#include "shell/webview2/running_app.h"

namespace vyn::shell::webview2 {

// The user has closed every window, or the exit is under way.
bool closing(const Core& core);

// Start-up failures reported from inside a runtime callback are shown from the task queue,
// because a message box must not run its modal loop inside the runtime's callback. One that
// comes once the windows are closed belongs to that end (the runtime aborts what it was
// still creating for them): the exit goes on as after any close.
void fail_later(Core& core, std::string message);

// Asks the runtime found at start for a new environment, which becomes the current one.
// `done` is called later, from the message loop, with the runtime's answer. The error is
// the runtime entry's own refusal, at once.
Result<void> request_environment(Core& core, std::function<void(HRESULT)> done);

// A new environment, then `then`; requests made while one is on its way share it. A
// failure is reported to the user, and `then` is dropped.
void renew_environment(Core& core, std::function<void()> then);

// Creates the window's web view, going to what it showed (ShownPage). A creation that
// fails in a way that can pass is tried once more, after a moment, from a new environment
// (creation_retry.h). `done` is called once, with whether the web view exists; a failure
// has then been reported with `failure_text` in front (unless the window is gone).
void create_web_view(Core& core, OpenWindow& w, std::string failure_text, std::function<void(bool created)> done);

// The web view joins its window; one whose window went meanwhile is closed at once.
void attach(OpenWindow& w, std::unique_ptr<WebViewHost> host);
// Closes the window's web view and keeps it with the retired ones.
void retire(OpenWindow& w);

}  // namespace vyn::shell::webview2
