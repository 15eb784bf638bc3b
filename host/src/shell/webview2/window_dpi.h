#pragma once
// The per-window DPI functions arrived with Windows 10 1607. An exe that imports them does
// not even load on 1507 and 1511, so they are looked up at run time, and each has a
// fallback that is right for those systems.
#include <windows.h>

namespace vyn::shell::webview2 {

// What this system offers; a null entry is a function it lacks.
struct DpiFunctions {
  UINT(WINAPI* dpi_for_window)(HWND) = nullptr;                                      // GetDpiForWindow
  BOOL(WINAPI* adjust_for_dpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;          // AdjustWindowRectExForDpi
  BOOL(WINAPI* enable_non_client_scaling)(HWND) = nullptr;                           // EnableNonClientDpiScaling
};

// Looked up once in user32.
const DpiFunctions& system_dpi_functions();

// The DPI the window is drawn at. Without GetDpiForWindow: its monitor's, which is what a
// per-monitor aware window is drawn at there too; failing that, the system's.
unsigned window_dpi(HWND hwnd, const DpiFunctions& functions = system_dpi_functions());

// The outer rectangle of a window of this style around `client`, at `dpi`. Without the DPI
// form, the frame is the system's: those systems draw the non-client area at system DPI.
RECT outer_rect(RECT client, DWORD style, DWORD ex_style, unsigned dpi,
                const DpiFunctions& functions = system_dpi_functions());

// Title bar and frame follow the window's DPI (per-monitor awareness version 1); nothing
// where the system cannot.
void enable_non_client_dpi_scaling(HWND hwnd, const DpiFunctions& functions = system_dpi_functions());

}  // namespace vyn::shell::webview2
