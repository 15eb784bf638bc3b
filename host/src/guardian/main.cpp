// The guardian: a small single-threaded program between the launcher and the service (see
// os/posix/guardian_link.h). Started by the launcher as
//   vyn-web-guardian <program> <argv[0]> <arguments>...
// in the service's folder and with the service's environment, its standard error the
// launcher's, the lifeline on descriptor 3, the report pipe on descriptor 4 and the
// service's error pipe on descriptor 5.
//
// It runs as two processes, both child subreapers: the outer one watches the launcher's
// lifeline, and the inner one (the keeper, which it forks) starts the service, reaps and
// reports it, and watches a lifeline of the outer one's. Whichever is left ends the whole
// tree when the other or the launcher is gone: the launcher closes its lifeline or dies,
// the outer one ends everything below it; the outer one dies, the keeper ends the service's
// tree; the keeper dies, its orphans come to the outer one, which ends them. The keeper
// takes a process name and a command line that the launcher's name does not match, so a
// kill by that name (pkill vyn-web, which matches "vyn-web-guardia" as well, or pkill -f
// vyn-web on full command lines) leaves the keeper to end the tree.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "guardian/tree_end.h"
#include "os/posix/guardian_link.h"

extern char** environ;

namespace {

using vyn::os::guardian::Report;
namespace wire = vyn::os::guardian;

constexpr int kTermination[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Within the 15 characters of a process name, and without the program's name in it.
constexpr char kKeeperName[] = "vyn-tree-keeper";

void report(Report::Kind kind, int value) {
  const Report r{kind, value};
  // A launcher that is gone reads nothing; SIGPIPE is ignored, so this just fails.
  (void)!::write(wire::kReportFd, &r, sizeof r);
}

// The termination signals, and SIGCHLD, come through a descriptor rather than handlers.
// A signal that was ignored when the launcher started (nohup) is discarded by the kernel
// and never reaches it.
int watch_signals() {
  sigset_t watched;
  sigemptyset(&watched);
  for (int s : kTermination) sigaddset(&watched, s);
  sigaddset(&watched, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &watched, nullptr);
  return ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
}

// What either process needs to do its work at all; false (reported) when it cannot: without
// the signal watch it would neither reap nor report, and without the subreaper the
// service's orphans would escape it.
bool can_guard(int signals) {
  if (signals < 0) {
    report(Report::no_signal_watch, errno);
    return false;
  }
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    report(Report::no_subreaper, errno);
    return false;
  }
  return true;
}

pid_t start_service(char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its standard input and output are ours, its standard error the pipe the launcher reads;
  // nothing else of ours goes with it.
  posix_spawn_file_actions_adddup2(&actions, wire::kErrorFd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own, with no controlling terminal: started from a terminal, a child
  // that asks there (a password prompt) would otherwise be stopped by SIGTTIN as a
  // background job and hold the start up for good; now it fails and says so. The signals
  // this process blocks are its own business; one that was ignored when the launcher
  // started (nohup) stays ignored for the whole job.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : kTermination) {
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&defaults, s);
  }
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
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

// The keeper's status as the outer guardian's exit status: a keeper that failed (a
// sanitizer's report ends it with a status of its own) or crashed makes the guardian's
// status say so; one that ended as it should, or was killed from outside, does not.
int failure_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status) && wire::is_failure_signal(WTERMSIG(status))) return 128 + WTERMSIG(status);
  return 0;
}

// Reaps whatever has ended below us; true when `watched` was among it, whose status then
// goes to `watched_status`, and to the launcher when `report_it`.
bool reap(pid_t watched, bool report_it, int& watched_status) {
  bool ended = false;
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid < 0 && errno == EINTR) continue;
    if (pid <= 0) return ended;
    if (pid != watched) continue;
    ended = true;
    watched_status = status;
    if (!report_it) continue;
    if (WIFEXITED(status)) report(Report::exited, WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) report(Report::killed, WTERMSIG(status));
  }
}

// Waits until `lifeline` closes (its writer is gone) or a termination signal comes; also
// until `child` ends, when `child_ends_it`. Reaps meanwhile; returns the child's failure
// (see failure_of) when it was reaped here, else 0.
int watch(int lifeline, int signals, pid_t child, bool child_ends_it) {
  int child_status = 0;
  for (;;) {
    pollfd fds[] = {{lifeline, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Data or the end: the writer closed its end, or is gone.
    if (fds[0].revents != 0) return failure_of(child_status);
    bool asked_to_end = false;
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      if (info.ssi_signo != SIGCHLD) asked_to_end = true;
    const bool child_ended = reap(child, !child_ends_it, child_status);
    if (asked_to_end || (child_ends_it && child_ended)) return failure_of(child_status);
  }
}

// The keeper's command line is its name alone, as its process name is. What ps shows and
// `pkill -f` matches is the bytes of the argument area as they are now, and the outer
// guardian's program there holds the launcher's name: a kill by that name on full command
// lines would take the keeper with the launcher and the outer guardian, and nothing would
// be left to end the tree. The kernel lays the arguments out one after another; the last
// byte stays 0, so that none of the environment after them is read as part of the line.
void take_keeper_command_line(int argc, char** argv) {
  char* const begin = argv[0];
  char* const end = argv[argc - 1] + std::strlen(argv[argc - 1]) + 1;
  std::memset(begin, 0, static_cast<std::size_t>(end - begin));
  std::memcpy(begin, kKeeperName, std::min(sizeof kKeeperName - 1, static_cast<std::size_t>(end - begin - 1)));
}

// The keeper: starts and reports the service, and ends its tree when the outer guardian
// (its lifeline's writer) is gone or a termination signal comes.
int keep(int argc, char** argv, int lifeline) {
  ::prctl(PR_SET_NAME, kKeeperName);
  // The service's program and arguments, copied out of the area that is overwritten.
  std::vector<std::string> copies(argv, argv + argc);
  std::vector<char*> args;
  for (auto& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  take_keeper_command_line(argc, argv);
  const int signals = watch_signals();
  if (!can_guard(signals)) return 1;
  const pid_t service = start_service(args.data());
  ::close(wire::kErrorFd);
  if (service == 0) return 1;
  watch(lifeline, signals, service, false);
  vyn::guardian::end_tree();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  ::signal(SIGPIPE, SIG_IGN);
  const int signals = watch_signals();
  if (!can_guard(signals)) return 1;
  int link[2];
  if (::pipe2(link, O_CLOEXEC) != 0) {
    report(Report::start_failed, errno);
    return 1;
  }
  const pid_t keeper = ::fork();
  if (keeper < 0) {
    report(Report::start_failed, errno);
    return 1;
  }
  if (keeper == 0) {
    // Only the outer guardian watches the launcher's lifeline.
    ::close(link[1]);
    ::close(wire::kLifelineFd);
    ::close(signals);
    return keep(argc, argv, link[0]);
  }
  ::close(link[0]);
  ::close(wire::kErrorFd);
  // The launcher's lifeline closes, a termination signal comes, or the keeper is gone (it
  // ended the tree at a signal, or was killed and its orphans came here): everything below
  // us ends. A keeper that failed on its way out fails ours too, for the launcher to tell.
  const int keeper_failure = watch(wire::kLifelineFd, signals, keeper, true);
  vyn::guardian::end_tree();
  return keeper_failure;
}
