// The title bar's theme decided from the registry value Windows keeps for the user's app
// theme. The user's hive is a stand-in: a key of the test's own, holding the same subkey.
#include "shell/webview2/system_theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vyn::shell::webview2 {
namespace {

class ThemeRegistry : public testing::Test {
 protected:
  void SetUp() override {
    base_ = L"Software\\vyn-unit-theme-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, base_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(root_);
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
  }
  void set(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root_, kPersonalizeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, kAppsUseLightThemeValue, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void set_dword(DWORD value) { set(REG_DWORD, &value, sizeof value); }

  std::wstring base_;
  HKEY root_ = nullptr;
};

// Each state the user's hive can be in: only a DWORD AppsUseLightTheme of 0 is dark.
TEST_F(ThemeRegistry, DarkOnlyWhenTheAppsValueSaysSo) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::optional<DWORD> read;
    bool dark;
  };
  const DWORD other = 0;
  const wchar_t text[] = L"0";
  const Case cases[] = {
      {"no Personalize key at all", [] {}, std::nullopt, false},
      {"the key, but not the value",
       [&] {
         HKEY key = nullptr;
         ASSERT_EQ(RegCreateKeyExW(root_, kPersonalizeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                   ERROR_SUCCESS);
         RegSetValueExW(key, L"SystemUsesLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&other),
                        sizeof other);
         RegCloseKey(key);
       },
       std::nullopt, false},
      {"apps use the dark theme (0)", [&] { set_dword(0); }, 0u, true},
      {"apps use the light theme (1)", [&] { set_dword(1); }, 1u, false},
      {"a value of another type (the string \"0\")", [&] { set(REG_SZ, text, sizeof text); }, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteTreeW(root_, kPersonalizeKey);
    c.make();
    EXPECT_EQ(read_apps_use_light_theme(root_), c.read);
    EXPECT_EQ(system_wants_dark_title_bar(root_), c.dark);
  }
}

TEST_F(ThemeRegistry, FollowsTheValueWhenItChanges) {
  set_dword(1);
  EXPECT_FALSE(system_wants_dark_title_bar(root_));
  set_dword(0);
  EXPECT_TRUE(system_wants_dark_title_bar(root_));
}

TEST(ThemeChange, OnlyTheImmersiveColourSetIsATheme) {
  wchar_t theme[] = L"ImmersiveColorSet";
  wchar_t policy[] = L"Policy";
  EXPECT_TRUE(is_theme_change(0, reinterpret_cast<LPARAM>(theme)));
  EXPECT_FALSE(is_theme_change(0, reinterpret_cast<LPARAM>(policy)));
  EXPECT_FALSE(is_theme_change(0, 0));
  // High contrast turned on or off comes as its own setting, with no area named.
  EXPECT_TRUE(is_theme_change(SPI_SETHIGHCONTRAST, 0));
  EXPECT_FALSE(is_theme_change(SPI_SETWORKAREA, 0));
}

}  // namespace
}  // namespace vyn::shell::webview2
