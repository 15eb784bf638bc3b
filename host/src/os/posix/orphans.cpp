#include "os/orphans.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "os/posix/adopted.h"
#include "os/posix/started_children.h"

namespace vyn::os {

namespace {

bool adoptable(const std::unique_lock<std::mutex>& held, pid_t pid, const ProcEntry& entry) {
  return entry.parent == ::getpid() && entry.group != ::getpgrp() && !was_started(held, pid);
}

// Waits for any child to end without reaping it, then reaps it if it was adopted. A child
// that is not ours to reap (the service itself, a library's helper) stays a zombie until its
// owner reaps it, and the wait would report it again at once; until it is gone the others
// are looked for in a slower round instead.
[[noreturn]] void reap_adopted_children() {
  using namespace std::chrono_literals;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) std::this_thread::sleep_for(1s);  // no children at all for now
      continue;
    }
    if (reap_if_adopted(info.si_pid)) continue;
    for (pid_t pid : adopted_children(read_proc_table())) reap_if_adopted(pid);
    std::this_thread::sleep_for(500ms);
  }
}

}  // namespace

std::vector<pid_t> adopted_children(const ProcTable& table) {
  std::vector<pid_t> found;
  const auto held = lock_started_children();
  for (const auto& [pid, entry] : table)
    if (adoptable(held, pid, entry)) found.push_back(pid);
  return found;
}

bool reap_if_adopted(pid_t pid) {
  const auto entry = read_proc_entry(pid);
  if (!entry || entry->state != 'Z') return false;
  const auto held = lock_started_children();
  if (!adoptable(held, pid, *entry)) return false;
  return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

void adopt_orphans() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::thread(reap_adopted_children).detach();
  });
}

}  // namespace vyn::os
