#include "launcher/service_command.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#ifdef _WIN32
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
// folder or in the folder it was started from is never run. The form with npx on PATH asks
// for no AutoRun commands, and neither form lets the interpreter take a program from the
// current folder, the workspace.
TEST(ServiceCommand, CmdComesFromTheSystemFolderOnly) {
  test::TempDir app("vyn planted cmd");
  test::TempDir started_from("vyn planted cwd");
  app.write("node/npx.cmd", "@echo off\r\n");
  app.write("cmd.exe", "planted in the launcher folder");
  started_from.write("cmd.exe", "planted in the current folder");
  InFolder cwd(started_from.path());
  const auto system = os::system_folder();
  ASSERT_TRUE(system.has_value());
  const os::EnvList<wchar_t> inherited = {{L"PATH", L"C:\\bin"}, {L"nodefaultcurrentdirectoryinexepath", L"0"}};

  for (const bool private_node : {true, false}) {
    SCOPED_TRACE(private_node ? "private Node.js" : "npx on PATH");
    if (!private_node) std::filesystem::remove(app.path() / "node" / "npx.cmd");
    const auto command = service_command(app.path(), 18966, inherited, app.path() / ".npm-cache");
    ASSERT_TRUE(command.has_value()) << command.error().message;
    EXPECT_EQ(command->program, *system / L"cmd.exe");
    if (!private_node) {
      EXPECT_TRUE(command->command_line.starts_with(L"\"cmd\" /D /C npx --yes ")) << test::utf8(command->command_line);
    }
    EXPECT_EQ(command->env, (os::EnvList<wchar_t>{{L"PATH", L"C:\\bin"}, {L"NoDefaultCurrentDirectoryInExePath", L"1"}}));
  }
}
#endif

}  // namespace
}  // namespace vyn
