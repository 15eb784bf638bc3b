/*
 * Checks how the service's environment is derived from the inherited one. One function drops
 * inherited settings and appends the launcher's own, another forces npm offline, and a third puts
 * a folder first on the search path. Each returns a new list, and most checks compare whole lists,
 * so the order of entries and the survival of unrelated ones are part of what is tested.
 */
#include "launcher/service_env.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "os/env_list.h"

namespace vyn {
namespace {

using os::EnvVar;
using Env = os::EnvList<char>;

TEST(ServiceEnv, ChangesApplyToNamesInAnyLetterCase) {
  // Names to be dropped appear in several spellings, some of them twice, so removing just the
  // first match would fail. Near misses such as HTTP_PROXY_USER and
  // npm_config_fetch_retry_maxtimeout must survive, which rules out matching by prefix.
  const Env inherited = {
      {"PATH", "/usr/bin"},
      {"HTTPS_PROXY", "http://p:1"},
      {"https_proxy", "http://p:2"},
      {"Http_Proxy", "http://p:3"},
      {"all_proxy", "socks5://p:4"},
      {"ALL_PROXY", "socks5://p:5"},
      {"http_proxy", "http://p:6"},
      {"HTTP_PROXY", "http://p:7"},
      {"no_proxy", "x"},
      {"No_Proxy", "y"},
      {"VYN_HOME", "/elsewhere"},
      {"npm_config_cache", "/elsewhere/cache"},
      {"NPM_CONFIG_REGISTRY", "http://mirror.invalid"},
      {"NPM_CONFIG_FETCH_RETRIES", "5"},
      {"npm_config_fetch_timeout", "300000"},
      {"npm_config_fetch_retry_maxtimeout", "kept"},
      {"HTTP_PROXY_USER", "kept"},
      {"Path", "kept too"},
      {"LANG", "zh_CN.UTF-8"},
      {"VYN_MARK", "保留"},
  };
  // Survivors come first in their inherited order, then the launcher's six. A replaced variable
  // such as VYN_HOME moves to the end instead of changing in place, and of the proxy settings only
  // the new NO_PROXY remains.
  const Env expected = {
      {"PATH", "/usr/bin"},
      {"npm_config_fetch_retry_maxtimeout", "kept"},
      {"HTTP_PROXY_USER", "kept"},
      {"Path", "kept too"},
      {"LANG", "zh_CN.UTF-8"},
      {"VYN_MARK", "保留"},
      {"VYN_HOME", "/app dir/vyn-home"},
      {"npm_config_registry", std::string(kRegistryMirror)},
      {"npm_config_cache", "/app dir/.npm-cache"},
      {"npm_config_fetch_retries", "0"},
      {"npm_config_fetch_timeout", "10000"},
      {"NO_PROXY", "127.0.0.1,localhost"},
  };
  EXPECT_EQ(service_environment(inherited, std::string("/app dir/vyn-home"), std::string("/app dir/.npm-cache")),
            expected);
}

TEST(ServiceEnv, AnEmptyEnvironmentGetsTheSixVariables) {
  // char16_t has the width of Windows' wchar_t but behaves the same on other platforms, so the
  // wide form is tested there too.
  const auto env = service_environment<char16_t>({}, u"C:\\启动\\vyn-home", u"C:\\启动\\.npm-cache");
  // Stops the test here if the size is wrong, since the indexing below would run past the end of a
  // shorter list.
  ASSERT_EQ(env.size(), 6u);
  EXPECT_EQ(env[0], (EnvVar<char16_t>{u"VYN_HOME", u"C:\\启动\\vyn-home"}));
  EXPECT_EQ(env[1].name, u"npm_config_registry");
  EXPECT_EQ(env[2], (EnvVar<char16_t>{u"npm_config_cache", u"C:\\启动\\.npm-cache"}));
  // One try, and at most 10 s of silence from the registry.
  EXPECT_EQ(env[3], (EnvVar<char16_t>{u"npm_config_fetch_retries", u"0"}));
  EXPECT_EQ(env[4], (EnvVar<char16_t>{u"npm_config_fetch_timeout", u"10000"}));
  EXPECT_EQ(env[5], (EnvVar<char16_t>{u"NO_PROXY", u"127.0.0.1,localhost"}));
}

TEST(ServiceEnv, OfflineReplacesTheVariableInAnyLetterCase) {
  struct Case {
    const char* what;
    Env env, expected;
  };
  // In the second case two old spellings go and one new entry is appended, so npm cannot meet two
  // conflicting values.
  const Case cases[] = {
      {"added last", {{"PATH", "/usr/bin"}}, {{"PATH", "/usr/bin"}, {"npm_config_offline", "true"}}},
      {"an inherited false in any case goes",
       {{"NPM_CONFIG_OFFLINE", "false"}, {"PATH", "/usr/bin"}, {"npm_config_Offline", "0"}},
       {{"PATH", "/usr/bin"}, {"npm_config_offline", "true"}}},
      {"prefer-offline is another setting", {{"npm_config_prefer_offline", "false"}},
       {{"npm_config_prefer_offline", "false"}, {"npm_config_offline", "true"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(with_npm_offline(c.env), c.expected) << c.what;
}

TEST(ServiceEnv, PathFirstPutsTheFolderInFrontOfPathAndChangesNothingElse) {
  const std::string folder = "/opt/vyn 启动/node/bin";
  struct Case {
    const char* what;
    Env env, expected;
  };
  // PATH changes in place and is appended only when missing. An empty PATH gives the folder
  // without a colon, because POSIX reads an empty entry as the current folder. A folder listed
  // already is not removed from its old place.
  const Case cases[] = {
      {"in front of the folders there",
       {{"HOME", "/root"}, {"PATH", "/usr/bin:/bin"}, {"LANG", "zh_CN.UTF-8"}},
       {{"HOME", "/root"}, {"PATH", folder + ":/usr/bin:/bin"}, {"LANG", "zh_CN.UTF-8"}}},
      // POSIX names keep their case: only PATH is the search path.
      {"other spellings are other variables",
       {{"Path", "/a"}, {"path", "/b"}, {"PATH", "/c"}, {"PATHEXT", ".X"}},
       {{"Path", "/a"}, {"path", "/b"}, {"PATH", folder + ":/c"}, {"PATHEXT", ".X"}}},
      {"an empty PATH becomes the folder", {{"PATH", ""}}, {{"PATH", folder}}},
      {"without a PATH the folder is the PATH", {{"HOME", "/root"}}, {{"HOME", "/root"}, {"PATH", folder}}},
      {"a folder already on PATH still goes first",
       {{"PATH", "/usr/bin:" + folder}}, {{"PATH", folder + ":/usr/bin:" + folder}}},
  };
  for (const auto& c : cases) EXPECT_EQ(with_path_first(c.env, folder), c.expected) << c.what;
}

TEST(ServiceEnv, RegistryMirrorIsAnHttpsUrlWithoutTrailingSlash) {
  // The environment test above compares with this same constant and would accept a malformed
  // value, so its form is checked here.
  EXPECT_TRUE(kRegistryMirror.starts_with("https://"));
  EXPECT_GT(kRegistryMirror.size(), std::string_view("https://").size());
  EXPECT_FALSE(kRegistryMirror.ends_with("/"));
  EXPECT_EQ(kRegistryMirror.find_first_of(" \t\r\n\"'"), std::string_view::npos);
}

}  // namespace
}  // namespace vyn
