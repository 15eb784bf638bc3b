// Which folders a copy uses: decided by the package's marker beside the launcher alone.
#include "launcher/user_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/settings.h"
#include "posix/as_nobody.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;

struct MarkerCase {
  const char* what;
  void (*make)(const test::TempDir& app);
  bool installed;
  // Decided by a user who cannot write the folder: root writes a read-only one anyway.
  bool as_a_user = false;
};

const MarkerCase kMarkerCases[] = {
    {"no marker", [](const test::TempDir&) {}, false},
    {"an empty marker file", [](const test::TempDir& app) { app.write("installed-by-package", ""); }, true},
    {"a folder of the marker's name", [](const test::TempDir& app) { fs::create_directory(app.path() / "installed-by-package"); }, false},
    {"a link to a file in the marker's place",
     [](const test::TempDir& app) { fs::create_symlink(app.write("elsewhere", ""), app.path() / "installed-by-package"); }, false},
    // What the user may write never decides: a read-only folder without the marker stays
    // portable (root can write it anyway), a writable one with it is installed.
    {"a read-only folder without the marker", [](const test::TempDir& app) { ::chmod(app.path().c_str(), 0555); },
     false, true},
};

// What a user who cannot write `app` chooses: "portable" or "installed", or why it could
// not be asked.
std::string choice_of_a_user(const fs::path& app) {
  if (::geteuid() != 0) {
    if (::access(app.c_str(), W_OK) == 0) return "a folder this user can write";
    return user_data(app).settings_dir == app ? "portable" : "installed";
  }
  const int status = test::run_as_nobody([&app] {
    if (::access(app.c_str(), W_OK) == 0) return 2;
    return user_data(app).settings_dir == app ? 0 : 1;
  });
  switch (status) {
    case 0: return "portable";
    case 1: return "installed";
    case 2: return "a folder nobody can write";
    default: return "no answer from the child as nobody (status " + std::to_string(status) + ")";
  }
}

TEST(UserDataChoice, MarkerDecidesByCase) {
  test::TempDir home("vyn home 家");
  test::ScopedEnv home_var("HOME", home.path().native());
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv data("XDG_DATA_HOME", (home.path() / "data").native());
  test::ScopedEnv cache("XDG_CACHE_HOME", "relative/ignored");
  for (const auto& c : kMarkerCases) {
    test::TempDir app("vyn app");
    c.make(app);
    const auto chosen = user_data(app.path());
    if (c.as_a_user) {
      EXPECT_EQ(choice_of_a_user(app.path()), c.installed ? "installed" : "portable") << c.what;
    }
    ::chmod(app.path().c_str(), 0755);
    if (c.installed) {
      EXPECT_EQ(chosen.settings_dir, home.path() / ".config/vyn-web") << c.what;
      EXPECT_EQ(chosen.workspace, home.path() / "data/vyn-web/workspace") << c.what;
      EXPECT_EQ(chosen.vyn_home, home.path() / "data/vyn-web/vyn-home") << c.what;
      EXPECT_EQ(chosen.npm_cache, home.path() / ".cache/vyn-web/npm-cache") << c.what;
    } else {
      EXPECT_EQ(chosen.settings_dir, app.path()) << c.what;
      EXPECT_EQ(chosen.workspace, app.path() / "workspace") << c.what;
    }
  }
}

// An installed copy reads its port from the user's settings file, not from beside itself.
TEST(UserDataChoice, InstalledCopyReadsTheUsersSettingsFile) {
  test::TempDir home("vyn home");
  test::ScopedEnv home_var("HOME", home.path().native());
  test::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "conf").native());
  test::TempDir app("vyn app");
  app.write("installed-by-package", "");
  app.write("vyn-web.json", R"({"port": 4001})");
  home.write("conf/vyn-web/vyn-web.json", R"({"port": 4002})");
  EXPECT_EQ(read_port_setting(user_data(app.path()).settings_dir), 4002);
  fs::remove(app.path() / "installed-by-package");
  EXPECT_EQ(read_port_setting(user_data(app.path()).settings_dir), 4001);
}

}  // namespace
}  // namespace vyn
