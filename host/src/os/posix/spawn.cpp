#include <fcntl.h>
#include <spawn.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "os/error_text.h"
#include "os/posix/fd.h"
#include "os/posix/started_children.h"
#include "os/process.h"

extern char** environ;

namespace vyn::os {

namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct Attributes {
  posix_spawnattr_t attr;
  Attributes() { posix_spawnattr_init(&attr); }
  ~Attributes() { posix_spawnattr_destroy(&attr); }
};

// Starts the child with `error_out` as its standard error, or the null device when that
// is -1.
Result<ChildProcess> start(const ChildCommand& command, int error_out) {
  FileActions fa;
  int rc = 0;
  for (int fd : {0, 1, 2}) {
    if (rc != 0) break;
    if (fd == 2 && error_out >= 0)
      rc = posix_spawn_file_actions_adddup2(&fa.actions, error_out, 2);  // the copy loses close-on-exec
    else
      rc = posix_spawn_file_actions_addopen(&fa.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  if (rc == 0 && command.cwd) rc = posix_spawn_file_actions_addchdir_np(&fa.actions, command.cwd->c_str());
  // Whatever the launcher has open (GTK, WebKit, sockets) stays with the launcher.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
  if (rc != 0) return std::unexpected(os_error(static_cast<std::uint32_t>(rc)));

  Attributes at;
  // A process group of its own lets the shutdown reach everything the service starts in
  // it with one signal. Blocked signals and an ignored SIGPIPE are the launcher's business,
  // not the service's.
  sigset_t none, pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setflags(&at.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&at.attr, 0);
  posix_spawnattr_setsigmask(&at.attr, &none);
  posix_spawnattr_setsigdefault(&at.attr, &pipe);

  std::vector<char*> argv;
  for (const auto& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  std::vector<char*> envp;
  if (command.env) {
    entries.reserve(command.env->size());
    for (const auto& var : *command.env) entries.push_back(var.name + '=' + var.value);
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  pid_t pid = 0;
  // Held from before the child exists until it is noted: see started_children.h.
  const auto started = lock_started_children();
  rc = posix_spawn(&pid, command.program.c_str(), &fa.actions, &at.attr, argv.data(), command.env ? envp.data() : environ);
  if (rc != 0) return std::unexpected(os_error(static_cast<std::uint32_t>(rc)));
  note_started(started, pid);
  return ChildProcess(static_cast<std::uint32_t>(pid), 0);
}

}  // namespace

Result<ChildProcess> start_hidden(const ChildCommand& command) { return start(command, -1); }

Result<ChildWithErrorPipe> start_hidden_with_error_pipe(const ChildCommand& command) {
  int ends[2];
  // Close-on-exec from the start: a child that another thread starts meanwhile must not
  // get either end, or the pipe would never report its end.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(os_error(static_cast<std::uint32_t>(errno)));
  Fd read_end(ends[0]);
  const Fd write_end(ends[1]);  // ours is closed on the way out; the child has its copy
  // Only the read end: the child's standard error must block when full, never fail.
  if (::fcntl(read_end.get(), F_SETFL, ::fcntl(read_end.get(), F_GETFL) | O_NONBLOCK) != 0)
    return std::unexpected(os_error(static_cast<std::uint32_t>(errno)));
  auto child = start(command, write_end.get());
  if (!child) return std::unexpected(child.error());
  return ChildWithErrorPipe{std::move(*child), PipeReader(read_end.release())};
}

}  // namespace vyn::os
