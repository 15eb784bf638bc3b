#pragma once
// The user's light or dark choice for apps, read where Windows keeps it, and the title bar
// of a window drawn to match. The manifest gives the window no theme of its own, so it
// follows the system's, including a change while it is open (WM_SETTINGCHANGE).
#include <windows.h>

#include <cstdint>
#include <optional>

namespace vyn::shell::webview2 {

// Under the user's hive (HKEY_CURRENT_USER; tests point it at a key of their own).
inline constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr wchar_t kAppsUseLightThemeValue[] = L"AppsUseLightTheme";

// The DWORD AppsUseLightTheme; none when the key or value is missing or not a DWORD.
std::optional<std::uint32_t> read_apps_use_light_theme(HKEY user_root);

// Whether windows of this user should have a dark title bar now.
bool system_wants_dark_title_bar(HKEY user_root = HKEY_CURRENT_USER);

// Whether a WM_SETTINGCHANGE is the one Windows sends when the app theme changes, or
// high contrast is turned on or off.
bool is_theme_change(WPARAM setting_change_wparam, LPARAM setting_change_lparam);

// Whether the user has high contrast on: then the system's own colours apply, the title
// bar's included.
bool high_contrast_on();

// What the window shows where no page has been drawn yet: the loading page's background
// under a dark theme, the system's window colour otherwise.
COLORREF empty_window_colour(bool dark);

// Asks the window manager to draw the title bar dark or light. False where this Windows
// cannot (before 1809); the bar then stays as the system draws it.
bool apply_title_bar_theme(HWND hwnd, bool dark);

}  // namespace vyn::shell::webview2
