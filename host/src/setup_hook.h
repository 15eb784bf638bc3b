#pragma once
// The launcher's setup hook: where the settings, the service, the readiness watcher and
// the window shell meet. Only this file, lifecycle.cpp and main.cpp know all of them.
#include "error.h"
#include "launcher/settings.h"
#include "ready/watcher.h"
#include "shell/shell.h"

namespace vyn {

// Runs once on the UI thread after the main window exists: settles the settings, starts
// the service unless its port already answers, and starts the readiness watcher. Always
// succeeds; what the user must see goes to the page.
Result<void> setup_hook(shell::App& app);

// The hook's body with the settings already settled.
void setup_with(const shell::App& app, const LaunchSettings& settings);

// The watcher's scripts evaluated in `view`; a refused evaluation is a script not taken.
ScriptSink page_script_sink(shell::WebView view);

}  // namespace vyn
