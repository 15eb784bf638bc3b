// The title bar's theme decided from the registry value Windows keeps for the user's app
// theme. The user's hive is a stand-in: a key of the test's own, holding the same subkey.
#include "shell/webview2/system_theme.h"

#include <gtest/gtest.h>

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

TEST_F(ThemeRegistry, DarkWhenAppsUseTheDarkTheme) {
  set_dword(0);
  EXPECT_EQ(read_apps_use_light_theme(root_), 0u);
  EXPECT_TRUE(system_wants_dark_title_bar(root_));
}

TEST_F(ThemeRegistry, LightWhenAppsUseTheLightTheme) {
  set_dword(1);
  EXPECT_EQ(read_apps_use_light_theme(root_), 1u);
  EXPECT_FALSE(system_wants_dark_title_bar(root_));
}

TEST_F(ThemeRegistry, FollowsTheValueWhenItChanges) {
  set_dword(1);
  EXPECT_FALSE(system_wants_dark_title_bar(root_));
  set_dword(0);
  EXPECT_TRUE(system_wants_dark_title_bar(root_));
}

TEST_F(ThemeRegistry, LightWithoutTheSetting) {
  EXPECT_EQ(read_apps_use_light_theme(root_), std::nullopt);  // no Personalize key at all
  EXPECT_FALSE(system_wants_dark_title_bar(root_));
  const DWORD other = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root_, kPersonalizeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"SystemUsesLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&other), sizeof other);
  RegCloseKey(key);
  EXPECT_EQ(read_apps_use_light_theme(root_), std::nullopt);  // the key, but not the value
  EXPECT_FALSE(system_wants_dark_title_bar(root_));
}

TEST_F(ThemeRegistry, ValueOfAnotherTypeIsIgnored) {
  const wchar_t text[] = L"0";
  set(REG_SZ, text, sizeof text);
  EXPECT_EQ(read_apps_use_light_theme(root_), std::nullopt);
  EXPECT_FALSE(system_wants_dark_title_bar(root_));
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
