// Windows starts the service through the command interpreter: a command script cannot be
// started by itself, and npx on PATH is itself a command script.
#include "launcher/service_command.h"

#include "os/command_line.h"
#include "os/env_list.h"
#include "os/win32/system_folder.h"

namespace vyn {

namespace {

// `env` with `name` set to `value`, replacing the variable in whatever letter case it came.
os::EnvList<wchar_t> with_variable(os::EnvList<wchar_t> env, std::wstring_view name, std::wstring_view value) {
  std::erase_if(env, [&](const auto& var) { return os::same_env_name<wchar_t>(var.name, name); });
  env.push_back({std::wstring(name), std::wstring(value)});
  return env;
}

}  // namespace

Result<os::ChildCommand> service_command(const std::filesystem::path& app_dir, std::uint16_t port,
                                         os::EnvList<wchar_t> env, const std::filesystem::path&) {
  // The environment as it is (npx.cmd runs the node.exe beside itself), except that the
  // interpreter and the scripts it runs must not take a program from their current folder,
  // the workspace, before PATH: that is where whatever the service handles lies.
  os::ChildCommand command;
  command.env = with_variable(std::move(env), L"NoDefaultCurrentDirectoryInExePath", L"1");
  // Windows keeps the npm cache beside the workspace, the child's current folder, in every
  // copy: named from there, the folder needs no quoting through cmd.exe whatever the user's
  // folder names hold (spaces, %, ^), and npm resolves it against that folder.
  const std::string prefix = "..\\" + std::string(kNpmCacheFolder);
  const auto script = app_dir / L"node" / L"npx.cmd";
  // The interpreter from the system folder only, in both forms: a cmd.exe dropped into the
  // launcher folder (a Downloads folder) is never run.
  const auto system = os::system_folder();
  if (!system) return std::unexpected(Error{"program not found"});
  command.program = *system / L"cmd.exe";
  if (os::is_file(script)) {
    command.command_line = os::cmd_script_command_line<wchar_t>(script.native(), service_arguments(port, prefix));
  } else {
    // /D: no AutoRun commands of the user's, which run first and could change the folder.
    std::vector<std::string> args = {"/D", "/C", "npx"};
    for (auto& arg : service_arguments(port, prefix)) args.push_back(std::move(arg));
    command.command_line = os::bare_name_command_line<wchar_t>("cmd", args);
  }
  return command;
}

}  // namespace vyn
