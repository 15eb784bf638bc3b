#include "os/process_tree.h"

#include "os/command_line.h"
#include "os/win32/system_folder.h"
#include "os/win32/job_tie.h"

namespace vyn::os {

void run_tree_kill(DWORD id) {
  // The system's own: a taskkill.exe dropped beside a portable copy would run at every close.
  const auto system = system_folder();
  if (!system) return;
  ChildCommand command;
  command.program = *system / L"taskkill.exe";
  command.command_line = bare_name_command_line<wchar_t>("taskkill", tree_kill_arguments(id));
  auto tool = start_hidden(command);
  if (!tool) return;
  // Without limit: the launcher must not exit before the tree is gone. The outcome does
  // not matter; the tool's handle closes with `tool`.
  (void)tool->wait();
}

// The job of a tied child stays as it is: it is the backstop for a launcher that ends
// without this call.
void end_process_tree(std::uint32_t pid, ChildProcess& /*child: kept open, so pid stays the service's*/) {
  run_tree_kill(pid);
}

}  // namespace vyn::os
