#include "shell/webview2/ui_timer.h"

#include <windows.h>

#include <map>
#include <utility>

namespace vyn::shell::webview2 {
namespace {

std::map<UINT_PTR, std::function<void()>>& waiting() {
  static std::map<UINT_PTR, std::function<void()>> all;
  return all;
}

void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto it = waiting().find(id);
  if (it == waiting().end()) return;
  auto work = std::move(it->second);
  waiting().erase(it);
  work();
}

}  // namespace

void run_after(std::chrono::milliseconds delay, std::function<void()> work) {
  const UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(delay.count()), fire);
  // Without a timer (out of resources) the work runs at once rather than never.
  if (!id) return work();
  waiting()[id] = std::move(work);
}

}  // namespace vyn::shell::webview2
