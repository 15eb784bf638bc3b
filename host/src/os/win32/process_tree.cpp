#include "os/process_tree.h"

#include "os/command_line.h"
#include "os/exe_path.h"
#include "os/win32/find_program.h"

namespace vyn::os {

void end_process_tree(std::uint32_t pid, ChildProcess& /*child: kept open, so pid stays the service's*/) {
  std::optional<std::filesystem::path> launcher_dir;
  if (auto exe = current_exe_path()) launcher_dir = exe->parent_path();
  auto taskkill = find_program(launcher_dir, L"taskkill.exe");
  if (!taskkill) return;
  ChildCommand command;
  command.program = std::move(*taskkill);
  command.command_line = bare_name_command_line<wchar_t>("taskkill", tree_kill_arguments(pid));
  auto tool = start_hidden(command);
  if (!tool) return;
  // Without limit: the launcher must not exit before the tree is gone. The outcome does
  // not matter; the tool's handle closes with `tool`.
  (void)tool->wait();
}

}  // namespace vyn::os
