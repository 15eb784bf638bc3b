/*
 * Checks how environment entries are taken apart, compared and put back together. Parsing and name
 * comparison are tried with both char and char16_t, and the block builder with char16_t and
 * wchar_t.
 */
#include "os/env_list.h"

#include <gtest/gtest.h>

namespace vyn::os {
namespace {

// An equals sign at index 0 belongs to the name. In "=C:=C:\\work" the search passes it and stops
// at index 3, giving "=C:" and "C:\\work"; "=" alone has no later sign, so nothing is returned.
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

TEST(WindowsEnvBlock, SortedWithoutRegardToCaseAndDoublyTerminated) {
  const EnvList<char16_t> env = {
      {u"b_var", u"2"}, {u"Path", u"C:\\x"}, {u"=C:", u"C:\\cur"}, {u"A", u""}, {u"名", u"值"}, {u"NO_PROXY", u"1"},
  };
  // Plain code unit order would put b_var after Path, since lower case letters sort above upper
  // case ones.
  const std::u16string expected = std::u16string(u"=C:=C:\\cur") + u'\0' + u"A=" + u'\0' + u"b_var=2" + u'\0' +
                                  u"NO_PROXY=1" + u'\0' + u"Path=C:\\x" + u'\0' + u"名=值" + u'\0' + u'\0';
  EXPECT_EQ(windows_env_block(env), expected);
  // Even an empty list needs both NULs.
  EXPECT_EQ(windows_env_block(EnvList<char16_t>{}), std::u16string(2, u'\0'));
  EXPECT_EQ(windows_env_block(EnvList<wchar_t>{{L"X", L"y"}}), std::wstring(L"X=y") + L'\0' + L'\0');
}

}  // namespace
}  // namespace vyn::os
