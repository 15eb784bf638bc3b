#include "shell/webview2/dpi_awareness.h"

#include <shellscalingapi.h>

namespace vyn::shell::webview2 {
namespace {

template <class Fn>
void look_up(HMODULE module, const char* name, Fn& slot) {
  if (module) slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

DpiAwareness thread_awareness() {
  using GetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using FromContextFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using EqualFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  GetContextFn get_context = nullptr;
  FromContextFn from_context = nullptr;
  EqualFn equal = nullptr;
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  look_up(user32, "GetThreadDpiAwarenessContext", get_context);
  look_up(user32, "GetAwarenessFromDpiAwarenessContext", from_context);
  look_up(user32, "AreDpiAwarenessContextsEqual", equal);
  if (get_context && from_context) {
    const DPI_AWARENESS_CONTEXT context = get_context();
    if (equal && equal(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return DpiAwareness::per_monitor_v2;
    switch (from_context(context)) {
      case DPI_AWARENESS_PER_MONITOR_AWARE: return DpiAwareness::per_monitor;
      case DPI_AWARENESS_SYSTEM_AWARE: return DpiAwareness::system;
      default: return DpiAwareness::unaware;
    }
  }
  return IsProcessDPIAware() ? DpiAwareness::system : DpiAwareness::unaware;
}

}  // namespace

const DpiSetters& system_dpi_setters() {
  static const DpiSetters setters = [] {
    DpiSetters s;
    look_up(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext", s.set_context);
    look_up(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware", s.set_aware);
    // shcore is in every system that has the call; loaded from the system folder only.
    look_up(LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "SetProcessDpiAwareness",
            s.set_awareness);
    s.current = thread_awareness;
    return s;
  }();
  return setters;
}

DpiAwareness enable_per_monitor_dpi_awareness(const DpiSetters& setters) {
  if (setters.set_context) {
    if (setters.set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return DpiAwareness::per_monitor_v2;
    // Version 2 unknown to this system (1703 to 1607 lack it) or refused: version 1.
    if (setters.set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return DpiAwareness::per_monitor;
  }
  if (setters.set_awareness && SUCCEEDED(setters.set_awareness(PROCESS_PER_MONITOR_DPI_AWARE)))
    return DpiAwareness::per_monitor;
  if (setters.set_aware && setters.set_aware()) return DpiAwareness::system;
  // Each call fails once the awareness was fixed (E_ACCESSDENIED, ERROR_ACCESS_DENIED).
  return setters.current ? setters.current() : DpiAwareness::unaware;
}

}  // namespace vyn::shell::webview2
