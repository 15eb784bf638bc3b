#pragma once
// Which browser process has gone, as BrowserProcessExited tells it. The event comes on a
// normal shutdown as well as on a failure (the last web view of a browser closed, as when a
// hung page's view is replaced), and keeps coming for every later browser bound to the
// same environment; each names its kind and the browser's process id. A new environment
// for the same profile may only be made once the failed browser itself has gone, or the
// new one would join the dying one: so work waits for the exit of one process id, and an
// exit of another browser (an older one that ended normally) does not release it. Only
// where that id could not be read does a failure exit of any browser count. UI thread
// only; no COM here, so that the rule can be tested on its own.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "shell/webview2/abi.h"

namespace vyn::shell::webview2 {

class BrowserExits {
 public:
  using Id = unsigned;
  // `then` once browser process `pid` has gone (0: its id is not known). Runs it at once
  // when that exit has been told already; the id lets a time-out run it later instead.
  Id wait(std::uint32_t pid, std::function<void()> then);
  // The wait `id` has lasted long enough: its work runs now, if it has not yet.
  void give_up_waiting(Id id);
  // BrowserProcessExited: runs what waited for this browser.
  void exited(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind, std::uint32_t pid);
  // A web view runs on browser `pid`: an earlier exit of that id (the system reuses ids)
  // says nothing about this one.
  void running(std::uint32_t pid);

 private:
  struct Waiter {
    std::uint32_t pid;
    std::function<void()> then;
  };
  std::map<Id, Waiter> waiting_;
  std::set<std::uint32_t> gone_;
  Id next_ = 0;
};

}  // namespace vyn::shell::webview2
