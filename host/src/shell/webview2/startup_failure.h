#pragma once
// How the window shell gives up when it cannot open the window or its web view.
#include <windows.h>

#include <string_view>

namespace vyn::shell::webview2 {

// The exit status of a start that told the user why it could not open its window.
inline constexpr int kStartupFailedCode = 1;

// Shows the message in a message box (a GUI process has nowhere else to say it), then ends
// the process with kStartupFailedCode: the user was told, so this is no crash to report.
// Where no box could be shown (no desktop), the fatal stop with the same message. The box belongs to `owner`, the main window where
// there is one, so that it stays in front of it and the window takes no input meanwhile.
[[noreturn]] void fail_startup(std::string_view title, std::string_view message, HWND owner = nullptr);

}  // namespace vyn::shell::webview2
