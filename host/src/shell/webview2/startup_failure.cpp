#include "shell/webview2/startup_failure.h"

#include <windows.h>

#include "os/fatal.h"
#include "os/win32/wide.h"

namespace vyn::shell::webview2 {

void fail_startup(std::string_view title, std::string_view message, HWND owner) {
  if (owner && !IsWindow(owner)) owner = nullptr;
  const int shown = MessageBoxW(owner, os::to_wide(message).c_str(), os::to_wide(title).c_str(),
                                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  // No box (no desktop to show it on): nobody was told, and the stop stays the fatal one.
  if (shown == 0) os::fatal(message);
  os::stop_after_message(message, kStartupFailedCode);
}

}  // namespace vyn::shell::webview2
