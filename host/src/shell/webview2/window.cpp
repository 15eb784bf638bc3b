#include "shell/webview2/window.h"

#include <shellscalingapi.h>

#include <utility>

#include "os/error_text.h"
#include "os/win32/wide.h"
#include "shell/webview2/icon.h"
#include "shell/webview2/system_theme.h"
#include "shell/webview2/window_dpi.h"

namespace vyn::shell::webview2 {
namespace {

constexpr wchar_t kClassName[] = L"VynWebWindow";

DWORD style_of(const WindowDefinition& definition) {
  if (!definition.decorations) return WS_POPUP | WS_CLIPCHILDREN | (definition.resizable ? WS_THICKFRAME : 0);
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (definition.resizable) style |= WS_THICKFRAME;
  if (definition.resizable && definition.maximizable) style |= WS_MAXIMIZEBOX;
  if (definition.minimizable) style |= WS_MINIMIZEBOX;
  return style;
}

shell::Rect work_area_and_dpi(unsigned& dpi) {
  // A new window opens on the primary monitor, the one that holds the origin.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  UINT x = shell::kLogicalDpi, y = shell::kLogicalDpi;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) x = shell::kLogicalDpi;
  dpi = x;
  return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

}  // namespace

MainWindow::MainWindow(const WindowDefinition& definition, WindowEvents events)
    : min_inner_size_(definition.min_inner_size),
      max_inner_size_(definition.max_inner_size),
      style_(style_of(definition)),
      ex_style_(0),
      events_(std::move(events)) {}

MainWindow::~MainWindow() {
  // Whoever destroys us is not to be called back half-way through.
  events_ = {};
  if (hwnd_) DestroyWindow(hwnd_);
}

shell::FrameInsets MainWindow::frame_at(unsigned dpi) const {
  const RECT r = outer_rect(RECT{0, 0, 0, 0}, style_, ex_style_, dpi);
  return {-r.left, -r.top, r.right, r.bottom};
}

Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowDefinition& definition, WindowEvents events) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  static ATOM registered = 0;  // the UI thread is the only one that gets here
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &MainWindow::procedure;
    wc.hInstance = instance;
    wc.hIcon = app_icon(instance, GetSystemMetrics(SM_CXICON));
    wc.hIconSm = app_icon(instance, GetSystemMetrics(SM_CXSMICON));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No class brush: WM_ERASEBKGND paints the theme's colour, so that a dark window never
    // flashes white before its page is drawn.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kClassName;
    registered = RegisterClassExW(&wc);
    if (!registered) return std::unexpected(os::os_error(GetLastError()));
  }

  std::unique_ptr<MainWindow> window(new MainWindow(definition, std::move(events)));
  unsigned dpi = shell::kLogicalDpi;
  const shell::Rect work = work_area_and_dpi(dpi);
  shell::Rect r = shell::centred_window(definition.inner_size, definition.min_inner_size, dpi, window->frame_at(dpi), work);
  HWND hwnd = CreateWindowExW(window->ex_style_, kClassName, os::to_wide(definition.title).c_str(), window->style_,
                              r.left, r.top, r.width(), r.height(), nullptr, nullptr, instance, window.get());
  if (!hwnd) return std::unexpected(os::os_error(GetLastError()));

  // Should the window have landed at another scale than its monitor's, size it again there.
  if (const unsigned actual = window_dpi(hwnd); actual != 0 && actual != dpi) {
    r = shell::centred_window(definition.inner_size, definition.min_inner_size, actual, window->frame_at(actual), work);
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Before the window is first drawn, so that a dark title bar never flashes light.
  window->follow_system_theme();
  if (definition.visible) {
    ShowWindow(hwnd, definition.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
  }
  return window;
}

void MainWindow::follow_system_theme() {
  // With high contrast on, the title bar is left to the system: asked for light, which is
  // no request of ours at all.
  const bool dark = !high_contrast_on() && system_wants_dark_title_bar();
  if (dark == dark_title_bar_ && theme_applied_) return;
  dark_title_bar_ = dark;
  theme_applied_ = true;
  InvalidateRect(hwnd_, nullptr, TRUE);
  // Where the window manager cannot draw a dark title bar, there is nothing to redraw.
  if (!apply_title_bar_theme(hwnd_, dark)) return;
  // An open window keeps its old title bar until its frame is drawn again.
  if (IsWindowVisible(hwnd_))
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

LRESULT CALLBACK MainWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  MainWindow* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Title bar and frame follow the monitor's scale by themselves only with per-monitor
    // awareness version 2; where the system offers only version 1, ask for it.
    enable_non_client_dpi_scaling(hwnd);
  } else {
    self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  // WM_GETMINMAXINFO comes before WM_NCCREATE, when the window is not ours yet.
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The limits are on the client area in logical pixels; Windows wants outer sizes in
      // the window's current physical pixels.
      const unsigned dpi = window_dpi(hwnd_);
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const Size min = shell::outer_size(min_inner_size_, dpi, frame_at(dpi));
      info->ptMinTrackSize = {min.width, min.height};
      if (max_inner_size_) {
        const Size max = shell::outer_size(*max_inner_size_, dpi, frame_at(dpi));
        info->ptMaxTrackSize = {max.width, max.height};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // Windows proposes a rectangle that keeps the logical size at the new scale.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (events_.resized) {
        RECT client{};
        GetClientRect(hwnd_, &client);
        events_.resized(client, wparam == SIZE_MINIMIZED);
      }
      return 0;
    case WM_MOVE:
      if (events_.moved) events_.moved();
      return 0;
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case WM_SETTINGCHANGE:
      // The user switched between the light and the dark app theme, or high contrast.
      if (is_theme_change(wparam, lparam)) follow_system_theme();
      break;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(hwnd_, &client);
      HBRUSH brush = CreateSolidBrush(empty_window_colour(dark_title_bar_));
      FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
      DeleteObject(brush);
      return 1;
    }
    case WM_CLOSE:
      if (events_.closing) events_.closing();
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      if (events_.destroyed) events_.destroyed();
      return 0;
    case WM_NCDESTROY: {
      HWND gone = std::exchange(hwnd_, nullptr);
      SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
      return DefWindowProcW(gone, message, wparam, lparam);
    }
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace vyn::shell::webview2
