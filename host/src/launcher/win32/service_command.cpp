// Windows starts the private node by itself, with a command line that gives it its
// arguments back exactly. npx on PATH is a command script (or, from some version managers,
// a program, which the interpreter starts the same way), so that form goes through the
// command interpreter.
#include "launcher/service_command.h"

#include <cwctype>
#include <optional>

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

const std::wstring* find_variable(const os::EnvList<wchar_t>& env, std::wstring_view name) {
  for (const auto& var : env)
    if (os::same_env_name<wchar_t>(var.name, name)) return &var.value;
  return nullptr;
}

std::wstring lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// npx as the interpreter would find it on PATH, but never in the current folder (the
// workspace, which holds whatever the service handles) nor through a relative PATH entry:
// the interpreter's own search takes the current folder first wherever
// NoDefaultCurrentDirectoryInExePath is not honoured (older systems, Wine). A name with %
// is passed over: the interpreter would expand it even inside quotes.
std::optional<std::filesystem::path> find_npx(const os::EnvList<wchar_t>& env) {
  const std::wstring* path = find_variable(env, L"PATH");
  if (!path) return std::nullopt;
  const std::wstring* pathext = find_variable(env, L"PATHEXT");
  const auto extensions =
      os::split_search_path<wchar_t>(pathext ? *pathext : L".COM;.EXE;.BAT;.CMD", os::PathListStyle::windows);
  for (const auto& folder : os::split_search_path<wchar_t>(*path, os::PathListStyle::windows)) {
    const std::filesystem::path dir(folder);
    if (!dir.is_absolute() || folder.find(L'%') != std::wstring::npos) continue;
    for (const auto& extension : extensions) {
      const auto ext = lower(extension);
      if (ext != L".com" && ext != L".exe" && ext != L".bat" && ext != L".cmd") continue;
      auto candidate = dir / (L"npx" + ext);
      if (os::is_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

const os::PathListStyle kPathListStyle = os::PathListStyle::windows;

std::optional<PrivateNode> find_private_node(const std::filesystem::path& app_dir) {
  std::error_code ec;
  const auto root = std::filesystem::absolute(app_dir / L"node", ec);
  if (ec) return std::nullopt;
  PrivateNode node{root / L"node.exe", root / L"node_modules" / L"npm" / L"bin" / L"npm-cli.js", root};
  if (!os::is_file(node.node) || !os::is_file(node.npm_cli)) return std::nullopt;
  return node;
}

// The interpreter and the programs below it must not take a program from their current
// folder before PATH: for the service that is the workspace, where whatever it handles lies.
os::ChildCommand program_command(const std::filesystem::path& program, std::vector<std::wstring> args,
                                 os::EnvList<wchar_t> env) {
  os::ChildCommand command;
  command.program = program;
  args.insert(args.begin(), program.native());
  command.command_line = os::quoted_command_line<wchar_t>(args);
  command.env = with_variable(std::move(env), L"NoDefaultCurrentDirectoryInExePath", L"1");
  return command;
}

Result<os::ChildCommand> npx_command(std::uint16_t port, os::EnvList<wchar_t> env, const std::filesystem::path&) {
  os::ChildCommand command;
  command.env = with_variable(std::move(env), L"NoDefaultCurrentDirectoryInExePath", L"1");
  // Windows keeps the npm cache beside the workspace, the child's current folder, in every
  // copy: named from there, the folder needs no quoting through cmd.exe whatever the user's
  // folder names hold (spaces, %, ^), and npm resolves it against that folder.
  const std::string prefix = "..\\" + std::string(kNpmCacheFolder);
  const auto script = find_npx(*command.env);
  if (!script) return std::unexpected(Error{"program not found"});
  // The interpreter from the system folder only: a cmd.exe dropped into the launcher folder
  // (a Downloads folder) is never run. npx goes by its full path, so the interpreter
  // searches nothing.
  const auto system = os::system_folder();
  if (!system) return std::unexpected(Error{"program not found"});
  command.program = *system / L"cmd.exe";
  command.command_line = os::cmd_script_command_line<wchar_t>(script->native(), service_arguments(port, prefix));
  return command;
}

}  // namespace vyn
