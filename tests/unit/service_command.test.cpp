#include "launcher/service_command.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.h"

#ifdef _WIN32
#include "os/command_line.h"
#include "os/win32/system_folder.h"
#include "support/service_fixture.h"
#endif

namespace vyn {
namespace {

using Strings = std::vector<std::string>;

TEST(ServiceCommand, ServiceArgumentsEndInThePortAsPlainDigits) {
  EXPECT_EQ(service_arguments(18966, "/home/u/.cache/vyn-web/npm-cache"),
            (Strings{"--yes", "--prefix=/home/u/.cache/vyn-web/npm-cache", "@talvane-ai/vyn", "web", "--port", "18966"}));
  EXPECT_EQ(service_arguments(8080, "p").back(), "8080");
  EXPECT_EQ(service_arguments(1, "p").back(), "1");
  EXPECT_EQ(service_arguments(65535, "p").back(), "65535");
}

#ifdef _WIN32
// Restores the current folder at the end of its scope.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

// The interpreter is the system's own in both forms: a cmd.exe planted in the launcher
// folder or in the folder it was started from is never run. Neither form lets the
// interpreter search for a program: npx goes by its full path, so an npx in the current
// folder (the workspace) is never taken, whatever the interpreter does with
// NoDefaultCurrentDirectoryInExePath.
TEST(ServiceCommand, CmdComesFromTheSystemFolderOnly) {
  test::TempDir app("vyn planted cmd");
  test::TempDir started_from("vyn planted cwd");
  test::TempDir bin("vyn bin");
  bin.write("npx.cmd", "@echo off\r\n");
  app.write("node/npx.cmd", "@echo off\r\n");
  app.write("cmd.exe", "planted in the launcher folder");
  started_from.write("cmd.exe", "planted in the current folder");
  started_from.write("npx.cmd", "planted in the current folder");
  InFolder cwd(started_from.path());
  const auto system = os::system_folder();
  ASSERT_TRUE(system.has_value());
  const os::EnvList<wchar_t> inherited = {{L"PATH", L".;" + bin.path().native()},
                                          {L"nodefaultcurrentdirectoryinexepath", L"0"}};
  const auto args = service_arguments(18966, "..\\.npm-cache");

  for (const bool private_node : {true, false}) {
    SCOPED_TRACE(private_node ? "private Node.js" : "npx on PATH");
    if (!private_node) std::filesystem::remove(app.path() / "node" / "npx.cmd");
    const auto command = service_command(app.path(), 18966, inherited, app.path() / ".npm-cache");
    ASSERT_TRUE(command.has_value()) << command.error().message;
    EXPECT_EQ(command->program, *system / L"cmd.exe");
    const auto npx = private_node ? app.path() / "node" / "npx.cmd" : bin.path() / "npx.cmd";
    EXPECT_EQ(command->command_line, os::cmd_script_command_line<wchar_t>(npx.native(), args));
    EXPECT_EQ(command->env, (os::EnvList<wchar_t>{{L"PATH", L".;" + bin.path().native()},
                                                  {L"NoDefaultCurrentDirectoryInExePath", L"1"}}));
  }
}

// Where the launcher looks for npx without the private Node.js: the absolute folders of
// PATH in order, each with the extensions of PATHEXT in order, as the interpreter would;
// never a relative entry (which names the current folder) and never a folder whose name
// the interpreter would expand (%). Nothing found: nothing is started.
TEST(ServiceCommand, NpxOnPathIsFoundByTheLauncher) {
  test::TempDir app("vyn no private node");
  test::TempDir started_from("vyn cwd");
  test::TempDir first("vyn first");
  test::TempDir second("vyn second");
  test::TempDir percent("vyn %PATH% x");
  started_from.write("npx.cmd", "planted");
  started_from.write("rel/npx.cmd", "planted");
  percent.write("npx.cmd", "expanded by cmd");
  first.write("npx.bat", "first folder");
  first.write("npx.exe", "first folder, earlier extension");
  second.write("npx.cmd", "second folder");
  InFolder cwd(started_from.path());
  struct Case {
    const char* what;
    std::wstring path;
    std::optional<std::wstring> pathext;
    std::optional<std::filesystem::path> found;
  };
  const std::wstring p = percent.path().native(), f = first.path().native(), s = second.path().native();
  const Case cases[] = {
      {"relative entries and the current folder are passed over", L".;rel;" + s, std::nullopt, second.path() / "npx.cmd"},
      {"a folder with % is passed over", p + L";" + s, std::nullopt, second.path() / "npx.cmd"},
      {"the first folder wins, its extensions in PATHEXT's order", f + L";" + s, std::nullopt, first.path() / "npx.exe"},
      {"PATHEXT's order, in any letter case", f + L";" + s, L".bat;.EXE", first.path() / "npx.bat"},
      {"an extension the interpreter does not run is passed over", f + L";" + s, L".JS;.CMD", second.path() / "npx.cmd"},
      {"quoted entries", L"\"" + s + L"\"", std::nullopt, second.path() / "npx.cmd"},
      {"none on PATH", L".;rel;" + p, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    os::EnvList<wchar_t> env = {{L"Path", c.path}};
    if (c.pathext) env.push_back({L"PATHEXT", *c.pathext});
    const auto command = service_command(app.path(), 18966, env, app.path() / ".npm-cache");
    if (!c.found) {
      ASSERT_FALSE(command.has_value());
      EXPECT_EQ(command.error().message, "program not found");
      continue;
    }
    ASSERT_TRUE(command.has_value()) << command.error().message;
    EXPECT_EQ(command->command_line,
              os::cmd_script_command_line<wchar_t>(c.found->native(), service_arguments(18966, "..\\.npm-cache")));
  }
}
#endif

}  // namespace
}  // namespace vyn
