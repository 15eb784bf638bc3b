// A window brought forward for a later start of the same launcher, and the message a start
// shows before it has a window.
#include <windows.h>

#include "os/win32/wide.h"
#include "shell/webview2/running_app.h"

namespace vyn::shell {
namespace webview2 {
namespace {

// Restored if minimised, then put in front. Windows refuses the foreground to a process the
// user is not working with unless the later start passed its right on; when it still
// refuses, the taskbar button flashes until the user comes to the window.
void bring_forward(HWND hwnd) {
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  if (SetForegroundWindow(hwnd) && GetForegroundWindow() == hwnd) return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = hwnd;
  flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
  FlashWindowEx(&flash);
}

}  // namespace
}  // namespace webview2

void AppHandle::present(std::string_view label, std::string, std::function<void()> done) const {
  auto app = std::static_pointer_cast<webview2::Core>(core_);
  app->tasks.post([weak = std::weak_ptr<webview2::Core>(app), label = std::string(label), done = std::move(done)] {
    auto core = weak.lock();
    if (!core) return;
    for (const auto& w : core->open_windows) {
      if (!w->open || !w->window || w->definition->label != label) continue;
      webview2::bring_forward(w->window->hwnd());
      done();
      return;
    }
  });
}

void show_message(std::string_view title, std::string_view text) {
  MessageBoxW(nullptr, os::to_wide(text).c_str(), os::to_wide(title).c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace vyn::shell
