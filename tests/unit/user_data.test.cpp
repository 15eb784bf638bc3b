// The portable layout: everything beside the launcher, on every platform.
#include "launcher/user_data.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

namespace fs = std::filesystem;

TEST(UserData, PortableKeepsEverythingBesideTheLauncher) {
  const fs::path app = fs::path("/opt/x y/vyn-web");
  const auto data = portable_user_data(app);
  EXPECT_EQ(data.settings_dir, app);
  EXPECT_EQ(data.workspace, app / "workspace");
  EXPECT_EQ(data.vyn_home, app / "vyn-home");
  EXPECT_EQ(data.npm_cache, app / ".npm-cache");
}

}  // namespace
}  // namespace vyn
