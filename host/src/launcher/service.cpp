#include "launcher/service.h"

#include "launcher/npm_failure.h"
#include "launcher/service_command.h"
#include "launcher/service_env.h"
#include "launcher/service_exit.h"
#include "launcher/service_text.h"
#include "os/environment.h"
#include "os/folders.h"
#include "os/process_tree.h"

namespace vyn {

Result<StartedService> start_service(const std::filesystem::path& app_dir, const UserData& data, std::uint16_t port,
                                     NpmNetwork network) {
  if (auto made = os::create_folders(data.workspace); !made) return std::unexpected(made.error());
  // npm's project folder (see service_arguments) must exist before npx starts.
  if (auto made = os::create_folders(data.npm_cache); !made) return std::unexpected(made.error());
  auto env = service_environment(os::current_environment(), data.vyn_home.native(), data.npm_cache.native());
  if (network == NpmNetwork::offline) env = with_npm_offline(std::move(env));
  auto command = service_command(app_dir, port, std::move(env), data.npm_cache);
  if (!command) return std::unexpected(command.error());
  command->cwd = data.workspace;
  auto started = os::start_tied_with_error_pipe(*command);
  if (!started) return std::unexpected(started.error());
  return StartedService{std::move(started->child), StderrReader::start(std::move(started->error_pipe))};
}

namespace {

// A stored child that ended with a failure: the page's text and npm's error code.
struct EndedService {
  std::string message;
  std::optional<std::string> npm_code;
};

std::optional<EndedService> ended_service(VynProcess& process) {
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
  std::string text;
  // Outside the lock: the shutdown must never wait behind the reading of standard error.
  if (error_output) {
    const auto tail = error_output->snapshot();
    text = service_text_to_utf8(drop_partial_start(tail.bytes, tail.cut));
  }
  return EndedService{service_exit_message(ServiceExit{kind, ended->value}, stderr_summary(text)), npm_error_code(text)};
}

}  // namespace

std::optional<std::string> service_failure(VynProcess& process) {
  auto ended = ended_service(process);
  if (!ended) return std::nullopt;
  return std::move(ended->message);
}

std::optional<std::string> check_service(VynProcess& process, const OfflineStart& offline) {
  auto ended = ended_service(process);
  if (!ended) return std::nullopt;
  std::lock_guard lock(process.mutex);
  if (process.offline) {
    if (ended->npm_code == kNotCached && process.online_failure) return process.online_failure;
    return std::move(ended->message);
  }
  if (!offline || !ended->npm_code || !is_unreachable_registry(*ended->npm_code)) return std::move(ended->message);
  // The window is closing: its shutdown has ended, or waits to end, what was stored.
  if (process.stopping) return std::nullopt;
  process.offline = true;
  process.online_failure = ended->message;
  // Under the lock, so that a shutdown that comes now finds the new child stored.
  auto started = offline();
  if (!started) return started.error().message;
  process.hold(std::move(*started));
  return std::nullopt;
}

void stop_service(VynProcess& process) {
  std::lock_guard lock(process.mutex);
  process.stopping = true;
  if (!process.pid) return;
  os::end_process_tree(*process.pid, process.child);
}

}  // namespace vyn
