#include "guardian/tree_end.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <set>

#include "os/posix/proc_table.h"

namespace vyn::guardian {

namespace {

// Each pass costs one read of /proc; a tree that still grows after this many is killed as
// far as it was found.
constexpr int kMaxPasses = 64;
constexpr auto kGoneLimit = std::chrono::seconds(10);

void pause_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Sends `signal` to every process below us not yet in `done`; false once a pass finds
// nothing new.
bool signal_new(std::set<pid_t>& done, int signal) {
  bool any = false;
  const pid_t self = ::getpid();
  for (pid_t pid : os::with_descendants(os::read_proc_table(), {self})) {
    if (pid == self || !done.insert(pid).second) continue;
    ::kill(pid, signal);
    any = true;
  }
  return any;
}

}  // namespace

// Stopped first, so that the tree holds still while it is read (a stopped process cannot
// fork); then killed from fresh reads until a pass finds nothing new (a process continued
// meanwhile may have forked once more); then reaped.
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

}  // namespace vyn::guardian
