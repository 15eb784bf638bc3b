/*
 * Answers what theme the user has by asking Windows afresh on each call, with nothing cached, so a
 * caller told of a change by is_theme_change can read the settings again and apply the result to
 * its window.
 */
#include "shell/webview2/system_theme.h"

#include <dwmapi.h>

#include <cwchar>

#include "shell/title_bar_theme.h"

namespace vyn::shell::webview2 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE. Windows 10 before 20H1 (builds 17763 to 18363) knew the
// same attribute under the number 19; newer systems refuse 19, older ones refuse 20.
constexpr DWORD kImmersiveDarkMode = 20;
constexpr DWORD kImmersiveDarkModeBefore20H1 = 19;

}  // namespace

std::optional<std::uint32_t> read_apps_use_light_theme(HKEY user_root) {
  DWORD value = 0;
  DWORD size = sizeof value;
  // The type flag makes the call fail for a value that is not a DWORD, so a stored 0 stays
  // distinct from none.
  if (RegGetValueW(user_root, kPersonalizeKey, kAppsUseLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

bool system_wants_dark_title_bar(HKEY user_root) {
  return shell::wants_dark_title_bar(read_apps_use_light_theme(user_root));
}

bool is_theme_change(WPARAM setting_change_wparam, LPARAM setting_change_lparam) {
  if (setting_change_wparam == SPI_SETHIGHCONTRAST) return true;
  const auto* area = reinterpret_cast<const wchar_t*>(setting_change_lparam);
  return area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

bool high_contrast_on() {
  HIGHCONTRASTW contrast{};
  // The call needs the size filled in beforehand; if it fails, high contrast counts as off.
  contrast.cbSize = sizeof contrast;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

COLORREF empty_window_colour(bool dark) { return dark ? RGB(0x0B, 0x0E, 0x14) : GetSysColor(COLOR_WINDOW); }

bool apply_title_bar_theme(HWND hwnd, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  // 20 is tried first and 19 only where it is refused; false means both failed.
  for (DWORD attribute : {kImmersiveDarkMode, kImmersiveDarkModeBefore20H1})
    if (SUCCEEDED(DwmSetWindowAttribute(hwnd, attribute, &value, sizeof value))) return true;
  return false;
}

}  // namespace vyn::shell::webview2
