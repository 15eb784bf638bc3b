/*
 * Checks that the profile folder is the given identifier directly under the LOCALAPPDATA folder,
 * which must be set in the environment running the test.
 */
#include "shell/webview2/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vyn::shell::webview2 {
namespace {

TEST(WebView2Profile, IdentifierInsideLocalAppData) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  auto folder = profile_folder("local.vynweb.wrapper");
  ASSERT_TRUE(folder.has_value()) << folder.error().message;
  EXPECT_EQ(*folder, std::filesystem::path(local) / "local.vynweb.wrapper");
}

}  // namespace
}  // namespace vyn::shell::webview2
