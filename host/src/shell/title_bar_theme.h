#pragma once
// Whether a window's title bar is drawn dark. The window has no theme of its own: it follows
// the user's choice for apps, which Windows keeps as the DWORD AppsUseLightTheme (0 = dark).
// Kept apart from the registry and the window so that the rule can be checked anywhere.
#include <cstdint>
#include <optional>

namespace vyn::shell {

// What was read for the setting: its DWORD value, or nothing when it is absent or not a
// DWORD (older systems have no such setting and are light).
bool wants_dark_title_bar(std::optional<std::uint32_t> apps_use_light_theme);

}  // namespace vyn::shell
