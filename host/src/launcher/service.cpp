#include "launcher/service.h"

#include "launcher/service_command.h"
#include "launcher/service_env.h"
#include "os/environment.h"
#include "os/folders.h"
#include "os/process_tree.h"

namespace vyn {

namespace {

os::NativeString under(const std::filesystem::path& app_dir, std::string_view name) {
  return (app_dir / name).native();
}

}  // namespace

Result<os::ChildProcess> start_service(const std::filesystem::path& app_dir, std::uint16_t port) {
  const auto workspace = app_dir / kWorkspaceFolder;
  if (auto made = os::create_folders(workspace); !made) return std::unexpected(made.error());
  auto command = service_command(app_dir, port,
                                 service_environment(os::current_environment(), under(app_dir, kVynHomeFolder),
                                                     under(app_dir, kNpmCacheFolder)));
  if (!command) return std::unexpected(command.error());
  command->cwd = workspace;
  return os::start_hidden(*command);
}

void stop_service(VynProcess& process) {
  std::lock_guard lock(process.mutex);
  if (!process.pid) return;
  os::end_process_tree(*process.pid, process.child);
}

}  // namespace vyn
