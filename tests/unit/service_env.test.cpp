#include "launcher/service_env.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "os/env_list.h"

namespace vyn {
namespace {

using os::EnvList;
using os::EnvVar;
using os::parse_env_entry;
using os::same_env_name;
using os::windows_env_block;
using Env = EnvList<char>;

TEST(EnvList, EntriesSplitAtTheFirstEqualsSignAfterTheFirstCharacter) {
  struct Case {
    std::string entry;
    std::optional<EnvVar<char>> var;
  };
  const Case cases[] = {
      {"PATH=/usr/bin", EnvVar<char>{"PATH", "/usr/bin"}},
      {"A=b=c", EnvVar<char>{"A", "b=c"}},
      {"EMPTY=", EnvVar<char>{"EMPTY", ""}},
      {"=C:=C:\\work", EnvVar<char>{"=C:", "C:\\work"}},
      {"==", EnvVar<char>{"=", ""}},
      {"no-separator", std::nullopt},
      {"=", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_env_entry<char>(c.entry), c.var) << c.entry;
  EXPECT_EQ(parse_env_entry<char16_t>(u"名前=值"), (EnvVar<char16_t>{u"名前", u"值"}));
}

TEST(EnvList, NamesMatchInAnyLetterCaseOnly) {
  EXPECT_TRUE(same_env_name<char>("Http_Proxy", "HTTP_PROXY"));
  EXPECT_TRUE(same_env_name<char>("no_proxy", "NO_PROXY"));
  EXPECT_FALSE(same_env_name<char>("HTTP_PROXY_X", "HTTP_PROXY"));
  EXPECT_FALSE(same_env_name<char>("HTTP-PROXY", "HTTP_PROXY"));
  EXPECT_FALSE(same_env_name<char>("", "A"));
  EXPECT_TRUE(same_env_name<char16_t>(u"vyn_home", u"VYN_HOME"));
}

TEST(ServiceEnv, ChangesApplyToNamesInAnyLetterCase) {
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
      {"HTTP_PROXY_USER", "kept"},
      {"Path", "kept too"},
      {"LANG", "zh_CN.UTF-8"},
      {"VYN_MARK", "保留"},
  };
  const Env expected = {
      {"PATH", "/usr/bin"},
      {"HTTP_PROXY_USER", "kept"},
      {"Path", "kept too"},
      {"LANG", "zh_CN.UTF-8"},
      {"VYN_MARK", "保留"},
      {"VYN_HOME", "/app dir/vyn-home"},
      {"npm_config_registry", std::string(kRegistryMirror)},
      {"npm_config_cache", "/app dir/.npm-cache"},
      {"NO_PROXY", "127.0.0.1,localhost"},
  };
  EXPECT_EQ(service_environment(inherited, std::string("/app dir/vyn-home"), std::string("/app dir/.npm-cache")),
            expected);
}

TEST(ServiceEnv, AnEmptyEnvironmentGetsTheFourVariables) {
  const auto env = service_environment<char16_t>({}, u"C:\\启动\\vyn-home", u"C:\\启动\\.npm-cache");
  ASSERT_EQ(env.size(), 4u);
  EXPECT_EQ(env[0], (EnvVar<char16_t>{u"VYN_HOME", u"C:\\启动\\vyn-home"}));
  EXPECT_EQ(env[1].name, u"npm_config_registry");
  EXPECT_EQ(env[2], (EnvVar<char16_t>{u"npm_config_cache", u"C:\\启动\\.npm-cache"}));
  EXPECT_EQ(env[3], (EnvVar<char16_t>{u"NO_PROXY", u"127.0.0.1,localhost"}));
}

TEST(ServiceEnv, RegistryMirrorIsAnHttpsUrlWithoutTrailingSlash) {
  EXPECT_TRUE(kRegistryMirror.starts_with("https://"));
  EXPECT_GT(kRegistryMirror.size(), std::string_view("https://").size());
  EXPECT_FALSE(kRegistryMirror.ends_with("/"));
  EXPECT_EQ(kRegistryMirror.find_first_of(" \t\r\n\"'"), std::string_view::npos);
}

TEST(WindowsEnvBlock, SortedWithoutRegardToCaseAndDoublyTerminated) {
  const EnvList<char16_t> env = {
      {u"b_var", u"2"}, {u"Path", u"C:\\x"}, {u"=C:", u"C:\\cur"}, {u"A", u""}, {u"名", u"值"}, {u"NO_PROXY", u"1"},
  };
  const std::u16string expected = std::u16string(u"=C:=C:\\cur") + u'\0' + u"A=" + u'\0' + u"b_var=2" + u'\0' +
                                  u"NO_PROXY=1" + u'\0' + u"Path=C:\\x" + u'\0' + u"名=值" + u'\0' + u'\0';
  EXPECT_EQ(windows_env_block(env), expected);
  EXPECT_EQ(windows_env_block(EnvList<char16_t>{}), std::u16string(2, u'\0'));
  EXPECT_EQ(windows_env_block(EnvList<wchar_t>{{L"X", L"y"}}), std::wstring(L"X=y") + L'\0' + L'\0');
}

}  // namespace
}  // namespace vyn
