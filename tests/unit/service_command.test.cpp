#include "launcher/service_command.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#ifdef _WIN32
#include "os/win32/find_program.h"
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

// With the private Node.js the interpreter is the system's own: a cmd.exe planted in the
// launcher folder or in the folder it was started from is never run.
TEST(ServiceCommand, PrivateNodeTakesCmdFromTheSystemFolderOnly) {
  test::TempDir app("vyn planted cmd");
  test::TempDir started_from("vyn planted cwd");
  app.write("node/npx.cmd", "@echo off\r\n");
  app.write("cmd.exe", "planted in the launcher folder");
  started_from.write("cmd.exe", "planted in the current folder");
  InFolder cwd(started_from.path());
  const auto system = os::system_folder();
  ASSERT_TRUE(system.has_value());

  const auto command = service_command(app.path(), 18966, {}, app.path() / ".npm-cache");
  ASSERT_TRUE(command.has_value()) << command.error().message;
  EXPECT_EQ(command->program, *system / L"cmd.exe");

  // The plant is where a search looks first: without the private Node.js, the npx on PATH
  // is started through the cmd.exe found by name, and that is the launcher folder's.
  std::filesystem::remove(app.path() / "node" / "npx.cmd");
  const auto searched = service_command(app.path(), 18966, {}, app.path() / ".npm-cache");
  ASSERT_TRUE(searched.has_value()) << searched.error().message;
  EXPECT_EQ(searched->program, app.path() / L"cmd.exe");
}
#endif

}  // namespace
}  // namespace vyn
