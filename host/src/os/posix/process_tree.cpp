#include "os/process_tree.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <thread>

#include "os/posix/adopted.h"
#include "os/posix/proc_table.h"

namespace vyn::os {

namespace {

using namespace std::chrono_literals;

// Each pass of the stop phase costs one read of /proc; a tree that still grows after this
// many is killed as far as it was found, and the sweeps after the kill take the rest.
constexpr int kMaxPasses = 64;
constexpr auto kGoneLimit = 10s;

// The tree as it is now: the service's group, everything below the service, and what this
// process adopted from it (with everything below that).
std::vector<pid_t> current_tree(pid_t root) {
  const auto table = read_proc_table();
  std::vector<pid_t> roots{root};
  for (const auto& [pid, entry] : table)
    if (entry.group == root) roots.push_back(pid);
  for (pid_t pid : adopted_children(table)) roots.push_back(pid);
  return with_descendants(table, roots);
}

// Signals every process of the tree not yet in `found` and adds it; false once a pass
// finds nothing new.
bool signal_new_members(pid_t root, std::set<pid_t>& found, int signal) {
  bool any = false;
  for (pid_t pid : current_tree(root)) {
    if (!found.insert(pid).second) continue;
    ::kill(pid, signal);
    any = true;
  }
  return any;
}

}  // namespace

void end_process_tree(std::uint32_t pid, ChildProcess& child) {
  // Only a child we still hold is certainly ours; a bare id may have been reused.
  if (!child.held() || child.id() != pid) return;
  const auto root = static_cast<pid_t>(pid);

  // Stop first: a stopped process cannot fork, so the tree holds still while it is read. A
  // process forked before its parent stopped shows up in the next pass, below that parent
  // or, if the parent had already ended, adopted by us.
  std::set<pid_t> found{root};
  ::kill(-root, SIGSTOP);
  ::kill(root, SIGSTOP);
  for (int pass = 0; pass < kMaxPasses && signal_new_members(root, found, SIGSTOP); ++pass) {
  }

  // A stopped process dies at once on SIGKILL. The kill works from fresh reads rather than
  // from `found` (an id found before it was stopped may have ended since and been given to
  // a stranger), and reads again until a pass finds nothing new: a process that was
  // continued meanwhile (the kernel continues a stopped group that loses its last outside
  // parent) may have forked once more.
  std::set<pid_t> killed{root};
  ::kill(-root, SIGKILL);
  ::kill(root, SIGKILL);
  for (int pass = 0; pass < kMaxPasses && signal_new_members(root, killed, SIGKILL); ++pass) {
  }

  // Everything ends as a zombie of a parent in the tree and, once that parent is gone too,
  // becomes ours to reap. The service's own process is reaped last, so that its id stays
  // reserved until the whole tree is down.
  const auto deadline = std::chrono::steady_clock::now() + kGoneLimit;
  for (;;) {
    bool all_gone = true;
    for (pid_t p : killed) {
      if (p == root) continue;
      reap_if_adopted(p);
      if (read_proc_entry(p)) all_gone = false;
    }
    if (all_gone || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(2ms);
  }
  (void)child.wait();
}

}  // namespace vyn::os
