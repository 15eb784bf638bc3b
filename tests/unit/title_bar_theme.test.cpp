// The title bar follows the user's light or dark choice for apps.
#include "shell/title_bar_theme.h"

#include <gtest/gtest.h>

namespace vyn::shell {
namespace {

TEST(TitleBarTheme, DarkOnlyWhenAppsAreNotLight) {
  const struct {
    std::optional<std::uint32_t> setting;
    bool dark;
  } cases[] = {
      {0u, true},            // apps use the dark theme
      {1u, false},           // apps use the light theme
      {2u, false},           // not a value Windows writes: the default, light
      {0xFFFFFFFFu, false},  //
      {std::nullopt, false}, // no setting (before the dark theme existed) or not a DWORD
  };
  for (const auto& c : cases)
    EXPECT_EQ(wants_dark_title_bar(c.setting), c.dark) << (c.setting ? std::to_string(*c.setting) : "none");
}

}  // namespace
}  // namespace vyn::shell
