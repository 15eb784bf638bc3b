#pragma once
// Window sizes are given in logical pixels (96 per inch); a per-monitor DPI-aware window
// works in the physical pixels of its monitor. These are the pure conversions, kept apart
// from the window system so that they can be checked at any DPI.
// Only the WebView2 shell uses them (GTK scales by itself); they live here, free of Win32,
// so that their tests run on every platform.
#include "app_manifest.h"

namespace vyn::shell {

inline constexpr unsigned kLogicalDpi = 96;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// How far the frame and title bar reach beyond the client area on each side, in physical
// pixels at the DPI in question.
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Logical to physical, rounded to the nearest pixel (halves away from zero).
int to_physical(int logical, unsigned dpi);
Size to_physical(Size logical, unsigned dpi);

// The outer size of a window whose client area is `client_logical` at `dpi`.
Size outer_size(Size client_logical, unsigned dpi, FrameInsets frame);

// The outer rectangle of a window with that client area, centred on the work area. Where
// the window would not fit, it is made as wide or as high as the work area, though never
// smaller than the minimum client size (the window could not be resized to that anyway);
// a window that is still larger starts at the work area's left and top edges, so that its
// title bar stays within reach.
Rect centred_window(Size client_logical, Size min_client_logical, unsigned dpi, FrameInsets frame, Rect work_area);

}  // namespace vyn::shell
