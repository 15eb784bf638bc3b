#pragma once
// The top-level windows of the manifest: made, brought forward, closed.
#include <memory>
#include <string>

#include "shell/webkitgtk/running_app.h"

namespace vyn::shell::webkitgtk {

// Creates, shows and registers one window of the manifest. Once GTK is initialised this
// cannot fail, so the build is where a missing display is caught.
void create_window(const std::shared_ptr<Core>& app, const WindowDefinition& def);

// Brings a window forward for a later start of the same launcher (see AppHandle::present).
void present_window(Core& app, const std::string& label, const std::string& startup_token);

// A window's destroy signal: the last one gone is the user's request to exit (app.cpp,
// where the loop ends).
void window_closed(Core& app);

}  // namespace vyn::shell::webkitgtk
