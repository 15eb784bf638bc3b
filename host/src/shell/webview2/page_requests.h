#pragma once
// Requests of the page that would open another window or show a file in place of the page.
// WebView2 would open a pop-up window of its own for the first and show a dropped file for
// the second; our program has one window, and its page must stay.
#include <functional>
#include <memory>

#include "error.h"
#include "shell/window_origin.h"
#include "shell/webview2/abi.h"

namespace vyn::shell::webview2 {

// New-window requests: none opens a window; those the user made, for well-formed http(s)
// addresses, go to the user's default browser once the event is over. The top-level
// document shows only what `origin` allows; a web link elsewhere that the user followed
// goes to the browser the same way. Frames show web documents only, and no page launches
// another program. `later` runs work on the UI thread once the runtime's callback has
// returned.
Result<void> handle_page_requests(ICoreWebView2* view, std::function<void(std::function<void()>)> later,
                                  std::shared_ptr<const ServiceOrigin> origin);

}  // namespace vyn::shell::webview2
