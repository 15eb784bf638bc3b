#pragma once
// The process's DPI awareness, set at run time because the application manifest declares
// none. Windows fixes it with the process's first window (any window, a message-only one
// too), so it is set first thing in main.
#include <windows.h>

namespace vyn::shell::webview2 {

// What a process can be: drawn at each monitor's own scale (version 2 also scales the
// title bar, dialogs and child windows by itself), at the primary monitor's scale from the
// start, or stretched by the system.
enum class DpiAwareness { per_monitor_v2, per_monitor, system, unaware };

// The calls that set it, newest first; a null entry is one this system lacks.
struct DpiSetters {
  BOOL(WINAPI* set_context)(DPI_AWARENESS_CONTEXT) = nullptr;  // SetProcessDpiAwarenessContext, 10 1703
  HRESULT(WINAPI* set_awareness)(int) = nullptr;              // SetProcessDpiAwareness (shcore), 8.1
  BOOL(WINAPI* set_aware)() = nullptr;                        // SetProcessDPIAware, Vista
  // Reads the process's awareness back (GetAwarenessFromDpiAwarenessContext of the thread's).
  DpiAwareness (*current)() = nullptr;
};

// This system's, looked up at run time so that an older one still starts.
const DpiSetters& system_dpi_setters();

// Per-monitor version 2, else version 1 (through the context call, then through shcore),
// else system awareness; each call's result is checked before the next is tried. When every
// call fails the awareness was fixed before us (a compatibility setting), and that is
// what the process has: read back and returned.
DpiAwareness enable_per_monitor_dpi_awareness(const DpiSetters& setters = system_dpi_setters());

}  // namespace vyn::shell::webview2
