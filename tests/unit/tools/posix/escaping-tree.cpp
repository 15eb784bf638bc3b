// A service whose process tree tries every way out of a shutdown, for the tree-kill tests.
// Placed at node/bin/npx it is the service's own process and starts:
//   daemon   a double fork with setsid, whose parent exits at once: no link leads to it and
//            it is in no group of the service's
//   orphan   a grandchild whose parent exits after a while, so it is adopted during the run
//   adopted  a grandchild adopted at once that ends after a second: it must not stay a zombie
//   churn    a process that leaves the group and forks, for as long as it runs, short-lived
//            children that each move into a session of their own; one that finds its parent
//            gone (it escaped a shutdown) stays running, so an escape can be seen
// Then it reaps its own children for good, or, with VYN_TREE_EXEC set, becomes that program
// (same process, same arguments), for example a stand-in service that serves HTTP.
//
// Each process appends "<role> <pid> <parent pid>" to VYN_TREE_RECORD when it is in place.
// Every process inherits the environment, so a test finds the whole tree, escaped parts
// included, by a marker variable of its own in /proc/<pid>/environ.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

void note(const char* role) {
  const char* file = std::getenv("VYN_TREE_RECORD");
  if (!file) return;
  const std::string line = std::string(role) + " " + std::to_string(getpid()) + " " + std::to_string(getppid()) + "\n";
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write with O_APPEND: lines of different processes never interleave.
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

void pause_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

[[noreturn]] void live_forever() {
  for (;;) pause_ms(60000);
}

// Waits (up to 5 s) until this process's parent is no longer `parent`.
void await_adoption(pid_t parent) {
  for (int i = 0; i < 500 && getppid() == parent; ++i) pause_ms(10);
}

void start_daemon() {
  if (fork() != 0) return;
  setsid();
  if (fork() != 0) _exit(0);
  note("daemon");
  live_forever();
}

void start_orphan() {
  if (fork() != 0) return;
  const pid_t parent = getpid();
  if (fork() == 0) {
    await_adoption(parent);
    note("orphan");
    live_forever();
  }
  pause_ms(500);
  _exit(0);
}

void start_adopted() {
  if (fork() != 0) return;
  const pid_t parent = getpid();
  if (fork() == 0) {
    await_adoption(parent);
    note("adopted");
    pause_ms(1000);
    note("adopted-exit");
    _exit(0);
  }
  _exit(0);
}

void start_churn() {
  if (fork() != 0) return;
  setpgid(0, 0);
  note("churn");
  const pid_t churn = getpid();
  for (;;) {
    const pid_t child = fork();
    if (child == 0) {
      setsid();
      pause_ms(100);
      if (getppid() != churn) {
        note("escaped");
        live_forever();
      }
      _exit(0);
    }
    pause_ms(5);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
}

}  // namespace

int main(int, char** argv) {
  // The launcher starts the service with the default dispositions; a test program may not.
  signal(SIGCHLD, SIG_DFL);
  note("service");
  start_daemon();
  start_orphan();
  start_adopted();
  start_churn();
  if (const char* program = std::getenv("VYN_TREE_EXEC")) {
    execv(program, argv);
    std::perror("escaping-tree: exec");
    return 127;
  }
  for (;;) {
    if (waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) live_forever();
  }
}
