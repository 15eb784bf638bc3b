#include "shell/webview2/dpi_awareness.h"

#include <windows.h>
#include <shellscalingapi.h>

namespace vyn::shell::webview2 {

void enable_per_monitor_dpi_awareness() {
  // Per-monitor v2 arrived with Windows 10 1703; looked up so that older systems still start.
  using SetContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    auto set_context = reinterpret_cast<SetContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (set_context && set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  }
  // Per-monitor v1: windows still get their monitor's DPI and WM_DPICHANGED. Failure means
  // the awareness was already fixed, which is as good as it gets.
  SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
}

}  // namespace vyn::shell::webview2
