#pragma once
// Requests of the page that would open another window or show a file in place of the page.
// WebView2 would open a pop-up window of its own for the first and show a dropped file for
// the second; our program has one window, and its page must stay.
#include <functional>

#include "error.h"
#include "shell/webview2/abi.h"

namespace vyn::shell::webview2 {

// New-window requests: none opens a window; those the user made, for well-formed http(s)
// addresses, go to the user's default browser once the event is over. Top-level navigations to file: addresses are cancelled.
// `later` runs work on the UI thread once the runtime's callback has returned.
Result<void> handle_page_requests(ICoreWebView2* view, std::function<void(std::function<void()>)> later);

}  // namespace vyn::shell::webview2
