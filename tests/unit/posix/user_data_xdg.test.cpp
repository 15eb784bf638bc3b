// The XDG rule for the per-user folders of a copy installed by the Linux package. Its
// paths are POSIX paths, so it is tested where it applies.
#include "launcher/user_data.h"

#include <gtest/gtest.h>

#include <map>

namespace vyn {
namespace {

namespace fs = std::filesystem;

// The returned function owns the map, moved into its capture, so it stays usable after the
// temporary passed in is gone. An absent name gives nullopt while a variable set to "" gives an
// empty string, which lets the cases tell unset from empty.
EnvLookup lookup(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    // The map's default ordering compares only std::string keys, so the view is copied into one
    // first.
    const auto found = vars.find(std::string(name));
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

struct XdgCase {
  const char* what;
  std::map<std::string, std::string> env;
  const char* config;  // the expected settings folder, workspace's base, cache base
  const char* data;
  const char* cache;
};

// "~/.cache2" belongs with the relative values: no shell expands the tilde here, and the path does
// not start with a slash.
const XdgCase kXdgCases[] = {
    {"nothing set: the defaults under home", {}, "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
    {"all three set", {{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"}}, "/c", "/d", "/k"},
    {"one set, the others default", {{"XDG_DATA_HOME", "/srv/data 数据"}}, "/home/u/.config", "/srv/data 数据",
     "/home/u/.cache"},
    {"relative values are ignored",
     {{"XDG_CONFIG_HOME", "conf"}, {"XDG_DATA_HOME", "./d"}, {"XDG_CACHE_HOME", "~/.cache2"}},
     "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
    {"empty values are ignored", {{"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", ""}},
     "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
};

TEST(UserData, XdgRuleByCase) {
  for (const auto& c : kXdgCases) {
    const auto data = xdg_user_data(lookup(c.env), "/home/u");
    // The result is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(data) << c.what;
    EXPECT_EQ(data->settings_dir, fs::path(c.config) / "vyn-web") << c.what;
    EXPECT_EQ(data->workspace, fs::path(c.data) / "vyn-web" / "workspace") << c.what;
    EXPECT_EQ(data->vyn_home, fs::path(c.data) / "vyn-web" / "vyn-home") << c.what;
    EXPECT_EQ(data->npm_cache, fs::path(c.cache) / "vyn-web" / "npm-cache") << c.what;
  }
}

TEST(UserData, NoUsableHomeNeedsEveryVariable) {
  const auto all = lookup({{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"}});
  for (const auto& home : {fs::path(), fs::path("relative/home")}) {
    EXPECT_FALSE(xdg_user_data(lookup({}), home)) << home;
    // Two of the three are not enough: the cache folder would still need a home, and the whole
    // result is then empty rather than partly filled.
    EXPECT_FALSE(xdg_user_data(lookup({{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}}), home)) << home;
    const auto data = xdg_user_data(all, home);
    ASSERT_TRUE(data) << home;
    EXPECT_EQ(data->workspace, fs::path("/d/vyn-web/workspace"));
  }
}

}  // namespace
}  // namespace vyn
