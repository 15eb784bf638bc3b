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

namespace {

Result<StartedService> start_tied(const os::ChildCommand& command, ServiceStep step) {
  auto started = os::start_tied_with_error_pipe(command);
  if (!started) return std::unexpected(started.error());
  return StartedService{std::move(started->child), StderrReader::start(std::move(started->error_pipe)), step};
}

os::EnvList<os::NativeChar> environment_for(const UserData& data) {
  return service_environment(os::current_environment(), data.vyn_home.native(), data.npm_cache.native());
}

}  // namespace

Result<StartedService> start_service(const std::filesystem::path& app_dir, const UserData& data, std::uint16_t port,
                                     NpmNetwork network) {
  if (auto made = os::create_folders(data.workspace); !made) return std::unexpected(made.error());
  // npm's project folder must exist before npm starts: the cache itself for npx (see
  // service_arguments), the service's project below it for a fetch.
  if (auto made = os::create_folders(data.npm_cache); !made) return std::unexpected(made.error());
  auto env = environment_for(data);
  if (network == NpmNetwork::offline) env = with_npm_offline(std::move(env));
  if (const auto node = find_private_node(app_dir)) {
    const auto project = service_project(data.npm_cache);
    if (auto made = os::create_folders(project); !made) return std::unexpected(made.error());
    if (auto written = write_service_project(project); !written) return std::unexpected(written.error());
    return start_tied(fetch_command(*node, project, network, std::move(env)), ServiceStep::fetch);
  }
  auto command = npx_command(port, std::move(env), data.npm_cache);
  if (!command) return std::unexpected(command.error());
  command->cwd = data.workspace;
  return start_tied(*command, ServiceStep::npx);
}

Result<StartedService> run_service(const std::filesystem::path& app_dir, const UserData& data, std::uint16_t port,
                                   NpmNetwork network) {
  const auto node = find_private_node(app_dir);
  if (!node) return std::unexpected(Error{"program not found"});
  const auto project = service_project(data.npm_cache);
  const auto program = installed_service_program(project);
  if (!program) return std::unexpected(program.error());
  auto env = environment_for(data);
  if (network == NpmNetwork::offline) env = with_npm_offline(std::move(env));
  auto command = run_command(*node, *program, project, port, std::move(env));
  command.cwd = data.workspace;
  return start_tied(command, ServiceStep::run);
}

namespace {

// A stored child that has ended: whether well, the page's text and npm's error code.
struct EndedService {
  bool ok = false;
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
  if (ended->kind == os::ChildExit::Kind::code && ended->value == 0) return EndedService{true, {}, {}};
  const auto kind = ended->kind == os::ChildExit::Kind::signal ? ServiceExit::Kind::signal : ServiceExit::Kind::code;
  std::string text;
  // Outside the lock: the shutdown must never wait behind the reading of standard error.
  if (error_output) {
    const auto tail = error_output->snapshot();
    text = service_text_to_utf8(drop_partial_start(tail.bytes, tail.cut));
  }
  return EndedService{false, service_exit_message(ServiceExit{kind, ended->value}, stderr_summary(text)),
                      npm_error_code(text)};
}

}  // namespace

std::optional<std::string> service_failure(VynProcess& process) {
  auto ended = ended_service(process);
  if (!ended || ended->ok) return std::nullopt;
  return std::move(ended->message);
}

std::optional<std::string> check_service(VynProcess& process, const FollowingStarts& starts) {
  auto ended = ended_service(process);
  if (!ended) return std::nullopt;
  std::lock_guard lock(process.mutex);
  // The window is closing: its shutdown has ended, or waits to end, what was stored.
  if (process.stopping) return std::nullopt;
  // Under the lock, so that a shutdown that comes now finds the new child stored.
  const auto hold = [&](const ServiceStart& start) -> std::optional<std::string> {
    auto started = start();
    if (!started) return started.error().message;
    process.hold(std::move(*started));
    return std::nullopt;
  };
  if (ended->ok) {
    // A service that ended well may have handed over to a process of its own.
    if (process.step != ServiceStep::fetch || !starts.run) return std::nullopt;
    return hold([&] { return starts.run(process.offline ? NpmNetwork::offline : NpmNetwork::online); });
  }
  // Only npm's own failures say anything about the registry: the service's never do.
  const bool npm_ran = process.step != ServiceStep::run;
  if (process.offline) {
    if (npm_ran && ended->npm_code == kNotCached && process.online_failure) return process.online_failure;
    return std::move(ended->message);
  }
  if (!npm_ran || !starts.offline || !ended->npm_code || !is_unreachable_registry(*ended->npm_code))
    return std::move(ended->message);
  process.offline = true;
  process.online_failure = ended->message;
  return hold(starts.offline);
}

void stop_service(VynProcess& process) {
  std::lock_guard lock(process.mutex);
  process.stopping = true;
  if (!process.pid) return;
  os::end_process_tree(*process.pid, process.child);
}

}  // namespace vyn
