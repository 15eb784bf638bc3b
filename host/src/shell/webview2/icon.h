#pragma once
// The application's icon, as the window class shows it (title bar, taskbar, Alt+Tab).
#include <windows.h>

namespace vyn::shell::webview2 {

// The icon resource in vyn-web.rc.
inline constexpr int kAppIconResource = 32512;

// The icon at `size` pixels square, shared (never destroyed by us).
HICON app_icon(HINSTANCE instance, int size);

}  // namespace vyn::shell::webview2
