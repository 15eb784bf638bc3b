/*
 * Carries queued work to the thread that created the pump: the queue's waker posts kRunTasks to
 * the hidden window, whose procedure takes the waiting tasks and runs them in turn.
 */
#include "shell/webview2/task_pump.h"

#include "os/error_text.h"

namespace vyn::shell::webview2 {
namespace {

constexpr wchar_t kClassName[] = L"VynWebTasks";
constexpr UINT kRunTasks = WM_APP + 1;

}  // namespace

Result<std::unique_ptr<TaskPump>> TaskPump::create(shell::TaskQueue& queue) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Registered once per process; after a failure it stays 0, so the next create tries again.
  static ATOM registered = 0;  // UI thread only
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TaskPump::procedure;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    registered = RegisterClassExW(&wc);
    if (!registered) return std::unexpected(os::os_error(GetLastError()));
  }
  std::unique_ptr<TaskPump> pump(new TaskPump(queue));
  pump->hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  // The destructor runs on this return too, with a null hwnd_, hence its check.
  if (!pump->hwnd_) return std::unexpected(os::os_error(GetLastError()));
  SetWindowLongPtrW(pump->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pump.get()));
  queue.set_waker([hwnd = pump->hwnd_] { PostMessageW(hwnd, kRunTasks, 0, 0); });
  return pump;
}

TaskPump::~TaskPump() {
  // Cleared before the window is destroyed, since the waker holds a copy of its handle.
  queue_.set_waker(nullptr);
  if (hwnd_) DestroyWindow(hwnd_);
}

LRESULT CALLBACK TaskPump::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTasks) {
    if (auto* pump = reinterpret_cast<TaskPump*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      for (auto& task : pump->queue_.take()) task();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace vyn::shell::webview2
