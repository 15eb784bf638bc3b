#include "launcher/service.h"

#include "launcher/service_command.h"
#include "launcher/service_env.h"
#include "launcher/service_exit.h"
#include "launcher/service_text.h"
#include "os/environment.h"
#include "os/folders.h"
#include "os/process_tree.h"

namespace vyn {

Result<StartedService> start_service(const std::filesystem::path& app_dir, const UserData& data, std::uint16_t port) {
  if (auto made = os::create_folders(data.workspace); !made) return std::unexpected(made.error());
  // npm's project folder (see service_arguments) must exist before npx starts.
  if (auto made = os::create_folders(data.npm_cache); !made) return std::unexpected(made.error());
  auto command = service_command(app_dir, port,
                                 service_environment(os::current_environment(), data.vyn_home.native(),
                                                     data.npm_cache.native()),
                                 data.npm_cache);
  if (!command) return std::unexpected(command.error());
  command->cwd = data.workspace;
  auto started = os::start_tied_with_error_pipe(*command);
  if (!started) return std::unexpected(started.error());
  return StartedService{std::move(started->child), StderrReader::start(std::move(started->error_pipe))};
}

std::optional<std::string> service_failure(VynProcess& process) {
  std::optional<os::ChildExit> ended;
  std::shared_ptr<StderrReader> error_output;
  {
    std::lock_guard lock(process.mutex);
    ended = process.child.peek_exit();
    error_output = process.error_output;
  }
  if (!ended) return std::nullopt;
  if (ended->kind == os::ChildExit::Kind::code && ended->value == 0) return std::nullopt;
  const auto kind = ended->kind == os::ChildExit::Kind::signal ? ServiceExit::Kind::signal : ServiceExit::Kind::code;
  std::string summary;
  // Outside the lock: the shutdown must never wait behind the reading of standard error.
  if (error_output) {
    const auto tail = error_output->snapshot();
    summary = stderr_summary(service_text_to_utf8(drop_partial_start(tail.bytes, tail.cut)));
  }
  return service_exit_message(ServiceExit{kind, ended->value}, summary);
}

void stop_service(VynProcess& process) {
  std::lock_guard lock(process.mutex);
  if (!process.pid) return;
  os::end_process_tree(*process.pid, process.child);
}

}  // namespace vyn
