// A window brought forward for a later start of the same launcher, and what a start does
// before it has a window: its DPI awareness, and a message.
#include <windows.h>

#include "os/win32/wide.h"
#include "shell/webview2/dpi_awareness.h"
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
  auto task = [weak = std::weak_ptr<webview2::Core>(app), label = std::string(label), done = std::move(done)] {
    auto core = weak.lock();
    if (!core) return;
    for (const auto& w : core->open_windows) {
      if (!w->open || !w->window || w->definition->label != label) continue;
      webview2::bring_forward(w->window->hwnd());
      done();
      return;
    }
  };
  // On the UI thread (a later start's request comes there) at once, so that the request
  // learns before it returns whether a window came forward or there was none.
  if (app->ui_thread == GetCurrentThreadId()) return task();
  app->tasks.post(std::move(task));
}

void enable_dpi_awareness() { webview2::enable_per_monitor_dpi_awareness(); }

void show_message(std::string_view title, std::string_view text) {
  MessageBoxW(nullptr, os::to_wide(text).c_str(), os::to_wide(title).c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace vyn::shell
