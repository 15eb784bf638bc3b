// The guardian: a small single-threaded process between the launcher and the service (see
// os/posix/guardian_link.h). Started by the launcher as
//   vyn-web-guardian <program> <argv[0]> <arguments>...
// in the service's folder and with the service's environment, its standard error the
// service's, the lifeline on descriptor 3 and the report pipe on descriptor 4. It starts
// the service, reaps whatever ends below it, and when the lifeline closes (or it is asked
// to end by a termination signal) it stops and kills every process below it and exits.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <set>
#include <vector>

#include "os/posix/guardian_link.h"
#include "os/posix/proc_table.h"

extern char** environ;

namespace {

using vyn::os::guardian::Report;
namespace wire = vyn::os::guardian;

constexpr int kTermination[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Each pass costs one read of /proc; a tree that still grows after this many is killed as
// far as it was found.
constexpr int kMaxPasses = 64;
constexpr auto kGoneLimit = std::chrono::seconds(10);

void report(Report::Kind kind, int value) {
  const Report r{kind, value};
  // A launcher that is gone reads nothing; SIGPIPE is ignored, so this just fails.
  (void)!::write(wire::kReportFd, &r, sizeof r);
}

void pause_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

pid_t start_service(char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its three standard streams are ours; nothing else of ours goes with it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, as a shell would give a job; the signals this process blocks or
  // ignores are its own business.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : kTermination) sigaddset(&defaults, s);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[1], &actions, &attr, argv + 2, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    report(Report::start_failed, rc);
    return 0;
  }
  report(Report::started, pid);
  return pid;
}

// Reaps whatever has ended below us; the service's status goes to the launcher.
void reap(pid_t service) {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid < 0 && errno == EINTR) continue;
    if (pid <= 0) return;
    if (pid != service) continue;
    if (WIFEXITED(status)) report(Report::exited, WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) report(Report::killed, WTERMSIG(status));
  }
}

// Sends `signal` to every process below us not yet in `done`; false once a pass finds
// nothing new.
bool signal_new(std::set<pid_t>& done, int signal) {
  bool any = false;
  const pid_t self = ::getpid();
  for (pid_t pid : vyn::os::with_descendants(vyn::os::read_proc_table(), {self})) {
    if (pid == self || !done.insert(pid).second) continue;
    ::kill(pid, signal);
    any = true;
  }
  return any;
}

// Every process that the service started, wherever it went, is below us: orphans come to
// us as the subreaper. Stopped first, so that the tree holds still while it is read (a
// stopped process cannot fork); then killed from fresh reads until a pass finds nothing new
// (a process continued meanwhile may have forked once more); then reaped.
void end_tree() {
  std::set<pid_t> stopped;
  for (int pass = 0; pass < kMaxPasses && signal_new(stopped, SIGSTOP); ++pass) {
  }
  std::set<pid_t> killed;
  for (int pass = 0; pass < kMaxPasses && signal_new(killed, SIGKILL); ++pass) {
  }
  const auto deadline = std::chrono::steady_clock::now() + kGoneLimit;
  for (;;) {
    const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) return;  // no children left: everything is gone
    if (pid > 0) continue;
    if (std::chrono::steady_clock::now() > deadline) return;
    // What is still running was killed; it goes in moments and comes to us.
    if (!signal_new(killed, SIGKILL)) pause_ms(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  sigset_t watched;
  sigemptyset(&watched);
  for (int s : kTermination) sigaddset(&watched, s);
  sigaddset(&watched, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &watched, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);

  const pid_t service = start_service(argv);
  if (service == 0) return 1;
  for (;;) {
    pollfd fds[] = {{wire::kLifelineFd, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(fds, signals >= 0 ? 2 : 1, -1) < 0) continue;
    // Data or the end: the launcher closed its end, or is gone.
    if (fds[0].revents != 0) break;
    bool asked_to_end = false;
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      if (info.ssi_signo != SIGCHLD) asked_to_end = true;
    reap(service);
    if (asked_to_end) break;
  }
  end_tree();
  return 0;
}
