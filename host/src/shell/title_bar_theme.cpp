#include "shell/title_bar_theme.h"

namespace vyn::shell {

bool wants_dark_title_bar(std::optional<std::uint32_t> apps_use_light_theme) {
  // Only an explicit "not light" is dark; anything unexpected keeps the system's default.
  return apps_use_light_theme.has_value() && *apps_use_light_theme == 0;
}

}  // namespace vyn::shell
