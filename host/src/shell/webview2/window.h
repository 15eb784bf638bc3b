#pragma once
// The top-level Win32 window of one window definition: created centred on the primary
// monitor's work area with its client area at the definition's logical size, kept above its
// minimum size, and rescaled when it moves to a monitor of another DPI. What it holds
// (the web view) is told about size, moves, focus and its end through the callbacks.
#include <windows.h>

#include <functional>
#include <memory>

#include "app_manifest.h"
#include "error.h"
#include "shell/window_geometry.h"

namespace vyn::shell::webview2 {

struct WindowEvents {
  std::function<void(RECT client, bool minimized)> resized;  // client area in physical pixels
  std::function<void()> moved;
  std::function<void()> focused;
  std::function<void()> closing;    // the user closes the window; it is destroyed right after
  std::function<void()> destroyed;  // the window is gone (closed by the user or destroyed)
};

class MainWindow {
 public:
  // Creates and shows the window. Must run on the UI thread, which then owns it.
  static Result<std::unique_ptr<MainWindow>> create(const WindowDefinition& definition, WindowEvents events);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The non-client thickness of this window's style at `dpi`.
  shell::FrameInsets frame_at(unsigned dpi) const;
  // Whether the title bar is asked to be dark: the user's app theme, followed as it changes,
  // unless high contrast is on (the system then draws it).
  bool dark_title_bar() const { return dark_title_bar_; }

 private:
  MainWindow(const WindowDefinition& definition, WindowEvents events);
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void follow_system_theme();

  Size min_inner_size_;
  std::optional<Size> max_inner_size_;
  DWORD style_;
  DWORD ex_style_;
  WindowEvents events_;
  HWND hwnd_ = nullptr;
  bool dark_title_bar_ = false;
  bool theme_applied_ = false;
};

}  // namespace vyn::shell::webview2
