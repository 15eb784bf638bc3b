#include <fcntl.h>
#include <spawn.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "os/error_text.h"
#include "os/posix/fd.h"
#include "os/posix/spawn_child.h"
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

}  // namespace

Result<pid_t> spawn_child(const ChildCommand& command, std::span<const HandedFd> handed) {
  FileActions fa;
  int rc = 0;
  int next_free = 3;
  for (int fd : {0, 1, 2}) {
    if (rc != 0) break;
    bool given = false;
    for (const auto& h : handed) given = given || h.target == fd;
    if (!given) rc = posix_spawn_file_actions_addopen(&fa.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // The copies lose close-on-exec; the sources are never among the targets (see HandedFd).
  for (const auto& h : handed) {
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&fa.actions, h.source, h.target);
    next_free = std::max(next_free, h.target + 1);
  }
  if (rc == 0 && command.cwd) rc = posix_spawn_file_actions_addchdir_np(&fa.actions, command.cwd->c_str());
  // Whatever the launcher has open (GTK, WebKit, sockets) stays with the launcher.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&fa.actions, next_free);
  if (rc != 0) return std::unexpected(os_error(static_cast<std::uint32_t>(rc)));

  Attributes at;
  // A process group of its own, so that a Ctrl-C in the launcher's terminal reaches the
  // launcher only. Blocked signals and an ignored SIGPIPE are the launcher's business, not
  // the child's.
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
  rc = posix_spawn(&pid, command.program.c_str(), &fa.actions, &at.attr, argv.data(), command.env ? envp.data() : environ);
  if (rc != 0) return std::unexpected(os_error(static_cast<std::uint32_t>(rc)));
  return pid;
}

Result<ChildProcess> start_hidden(const ChildCommand& command) {
  auto pid = spawn_child(command, {});
  if (!pid) return std::unexpected(pid.error());
  return ChildProcess(static_cast<std::uint32_t>(*pid), 0);
}

}  // namespace vyn::os
