// Windows starts the service through the command interpreter: a command script cannot be
// started by itself, and npx on PATH is itself a command script.
#include "launcher/service_command.h"

#include "os/command_line.h"
#include "os/win32/find_program.h"

namespace vyn {

Result<os::ChildCommand> service_command(const std::filesystem::path& app_dir, std::uint16_t port,
                                         os::EnvList<wchar_t> env, const std::filesystem::path&) {
  // The environment as it is: npx.cmd runs the node.exe beside itself.
  os::ChildCommand command;
  command.env = std::move(env);
  // Windows keeps the npm cache beside the workspace, the child's current folder, in every
  // copy: named from there, the folder needs no quoting through cmd.exe whatever the user's
  // folder names hold (spaces, %, ^), and npm resolves it against that folder.
  const std::string prefix = "..\\" + std::string(kNpmCacheFolder);
  const auto script = app_dir / L"node" / L"npx.cmd";
  if (os::is_file(script)) {
    // The interpreter from the system folder only: this form never searches for it.
    const auto system = os::system_folder();
    if (!system) return std::unexpected(Error{"program not found"});
    command.program = *system / L"cmd.exe";
    command.command_line = os::cmd_script_command_line<wchar_t>(script.native(), service_arguments(port, prefix));
  } else {
    auto cmd = os::find_program(app_dir, L"cmd.exe");
    if (!cmd) return std::unexpected(Error{"program not found"});
    command.program = std::move(*cmd);
    std::vector<std::string> args = {"/C", "npx"};
    for (auto& arg : service_arguments(port, prefix)) args.push_back(std::move(arg));
    command.command_line = os::bare_name_command_line<wchar_t>("cmd", args);
  }
  return command;
}

}  // namespace vyn
