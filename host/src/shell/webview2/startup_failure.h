#pragma once
// How the window shell gives up when it cannot open the window or its web view.
#include <string_view>

namespace vyn::shell::webview2 {

// Shows the message in a message box (a GUI process has nowhere else to say it; without a
// desktop the box returns at once), then makes the fatal stop with the same message.
[[noreturn]] void fail_startup(std::string_view title, std::string_view message);

}  // namespace vyn::shell::webview2
