#pragma once
// The web view of a window, and the scripts it runs.
#include <memory>
#include <string>

#include "shell/webkitgtk/running_app.h"

namespace vyn::shell::webkitgtk {

// The web view of a new window, with the settings of its definition and the app's profile,
// already loading its start page. The returned core is what its handles share.
std::shared_ptr<detail::WebViewCore> create_web_view(Core& app, const WindowDefinition& def);

// Runs a script handed over by WebView::eval, on the UI thread.
void run_in_page(detail::WebViewCore& view, std::string script);

}  // namespace vyn::shell::webkitgtk
