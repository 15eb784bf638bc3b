#include "shell/webview2/browser_exits.h"

#include <utility>
#include <vector>

namespace vyn::shell::webview2 {

BrowserExits::Id BrowserExits::wait(std::uint32_t pid, std::function<void()> then) {
  const Id id = ++next_;
  if (pid != 0 && gone_.erase(pid)) {
    then();
    return id;
  }
  waiting_.emplace(id, Waiter{pid, std::move(then)});
  return id;
}

void BrowserExits::give_up_waiting(Id id) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  auto then = std::move(it->second.then);
  waiting_.erase(it);
  then();
}

void BrowserExits::exited(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind, std::uint32_t pid) {
  std::vector<std::function<void()>> ready;
  bool taken = false;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    // Whatever its kind, the process named has gone. A browser of unknown id is taken to
    // be gone only when some browser failed: a normal exit is another one's shutdown.
    const bool match =
        it->second.pid != 0 ? it->second.pid == pid : kind == COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
    if (!match) {
      ++it;
      continue;
    }
    taken = taken || it->second.pid == pid;
    ready.push_back(std::move(it->second.then));
    it = waiting_.erase(it);
  }
  // Kept for a wait that comes later: ProcessFailed and BrowserProcessExited reach the
  // window in either order.
  if (!taken && pid != 0) gone_.insert(pid);
  for (auto& then : ready) then();
}

void BrowserExits::running(std::uint32_t pid) { gone_.erase(pid); }

}  // namespace vyn::shell::webview2
