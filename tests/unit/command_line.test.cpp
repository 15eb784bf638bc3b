#include "os/command_line.h"

#include <gtest/gtest.h>

// The service's own arguments make the cases what the launcher really hands over.
#include "launcher/service_command.h"

namespace vyn::os {
namespace {

using Strings = std::vector<std::string>;
constexpr std::string_view kPrefix = "..\\.npm-cache";  // as the Windows launcher names it

TEST(CommandLine, PrivateNodeCommandLineByteForByte) {
  struct Case {
    std::string script, line;
  };
  const Case cases[] = {
      {"C:\\vyn\\node\\npx.cmd",
       "cmd.exe /e:ON /v:OFF /d /c \"\"C:\\vyn\\node\\npx.cmd\" --yes --prefix=..\\.npm-cache @talvane-ai/vyn web "
       "--port 18966\""},
      // Spaces and Chinese in the launcher folder stay inside the script's own quotes.
      {"C:\\Program Files\\vyn 启动器\\node\\npx.cmd",
       "cmd.exe /e:ON /v:OFF /d /c \"\"C:\\Program Files\\vyn 启动器\\node\\npx.cmd\" --yes --prefix=..\\.npm-cache "
       "@talvane-ai/vyn web --port 18966\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cmd_script_command_line<char>(c.script, service_arguments(18966, kPrefix)), c.line);
    // The wide form is the same text, unit for unit.
    const std::wstring script(c.script.begin(), c.script.end());
    const std::wstring line(c.line.begin(), c.line.end());
    EXPECT_EQ(cmd_script_command_line<wchar_t>(script, service_arguments(18966, kPrefix)), line);
  }
  EXPECT_TRUE(cmd_script_command_line<char>("C:\\a\\node\\npx.cmd", service_arguments(1, kPrefix)).ends_with(" --port 1\""));
}

TEST(CommandLine, BareNameCommandLinesByteForByte) {
  Strings path_form = {"/C", "npx"};
  for (auto& a : service_arguments(18966, kPrefix)) path_form.push_back(a);
  EXPECT_EQ(bare_name_command_line<char>("cmd", path_form), "\"cmd\" /C npx --yes --prefix=..\\.npm-cache @talvane-ai/vyn web --port 18966");
  EXPECT_EQ(bare_name_command_line<wchar_t>("cmd", path_form), L"\"cmd\" /C npx --yes --prefix=..\\.npm-cache @talvane-ai/vyn web --port 18966");
  EXPECT_EQ(bare_name_command_line<char>("taskkill", tree_kill_arguments(812)), "\"taskkill\" /PID 812 /T /F");
  EXPECT_EQ(bare_name_command_line<wchar_t>("taskkill", tree_kill_arguments(4294967295u)),
            L"\"taskkill\" /PID 4294967295 /T /F");
  EXPECT_EQ(tree_kill_arguments(7), (Strings{"/PID", "7", "/T", "/F"}));
}

TEST(CommandLine, SearchPathFoldersInOrder) {
  using S = PathListStyle;
  struct Case {
    std::string value;
    S style;
    Strings folders;
  };
  const Case cases[] = {
      {"C:\\Windows\\system32;C:\\Windows;\"C:\\Program Files\\nodejs\";;D:\\x;", S::windows,
       {"C:\\Windows\\system32", "C:\\Windows", "C:\\Program Files\\nodejs", "D:\\x"}},
      {"", S::windows, {}},
      {"\"\"", S::windows, {}},
      // Empty POSIX entries would mean the current folder: dropped, never searched.
      {"/usr/local/bin::/usr/bin:", S::posix, {"/usr/local/bin", "/usr/bin"}},
      {":/opt/a b/bin", S::posix, {"/opt/a b/bin"}},
      {"/x\"y\":/z", S::posix, {"/x\"y\"", "/z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_search_path<char>(c.value, c.style), c.folders) << c.value;
  EXPECT_EQ(split_search_path<wchar_t>(L"C:\\a;\"C:\\b c\"", PathListStyle::windows),
            (std::vector<std::wstring>{L"C:\\a", L"C:\\b c"}));
}

}  // namespace
}  // namespace vyn::os
