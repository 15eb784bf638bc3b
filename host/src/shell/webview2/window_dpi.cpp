#include "shell/webview2/window_dpi.h"

#include <shellscalingapi.h>

#include "shell/window_geometry.h"

namespace vyn::shell::webview2 {
namespace {

template <class Fn>
void look_up(HMODULE module, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

unsigned system_dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : shell::kLogicalDpi;
}

}  // namespace

const DpiFunctions& system_dpi_functions() {
  static const DpiFunctions functions = [] {
    DpiFunctions f;
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      look_up(user32, "GetDpiForWindow", f.dpi_for_window);
      look_up(user32, "AdjustWindowRectExForDpi", f.adjust_for_dpi);
      look_up(user32, "EnableNonClientDpiScaling", f.enable_non_client_scaling);
    }
    return f;
  }();
  return functions;
}

unsigned window_dpi(HWND hwnd, const DpiFunctions& functions) {
  if (functions.dpi_for_window)
    if (const UINT dpi = functions.dpi_for_window(hwnd); dpi != 0) return dpi;
  UINT x = 0, y = 0;
  if (HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
      monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x != 0)
    return x;
  return system_dpi();
}

RECT outer_rect(RECT client, DWORD style, DWORD ex_style, unsigned dpi, const DpiFunctions& functions) {
  RECT r = client;
  if (functions.adjust_for_dpi && functions.adjust_for_dpi(&r, style, FALSE, ex_style, dpi)) return r;
  r = client;
  AdjustWindowRectEx(&r, style, FALSE, ex_style);
  return r;
}

void enable_non_client_dpi_scaling(HWND hwnd, const DpiFunctions& functions) {
  if (functions.enable_non_client_scaling) functions.enable_non_client_scaling(hwnd);
}

}  // namespace vyn::shell::webview2
