#include "ready/watcher.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "os/fatal.h"
#include "ready/hook_calls.h"

namespace vyn {

void run_watcher(const ScriptSink& page, std::uint16_t port, const WatcherTiming& timing) {
  const auto start = timing.now();
  for (;;) {
    if (port_is_open(port, timing.connect_timeout)) {
      // A refusal means the loop has ended; keep trying while the port stays open and
      // leave the deadline out of it.
      if (page(navigation_call(port))) return;
    } else {
      // A clock that went backwards counts as no time elapsed.
      const auto elapsed = std::max(timing.now() - start, std::chrono::steady_clock::duration::zero());
      if (elapsed > timing.deadline) {
        page(timeout_hook_call());
        return;
      }
    }
    if (timing.sleep)
      timing.sleep(timing.pause);
    else
      std::this_thread::sleep_for(timing.pause);
  }
}

void start_watcher(ScriptSink page, std::uint16_t port, WatcherTiming timing) {
  std::thread thread;
  // std::thread reports a refused thread creation by throwing; that is the one exception
  // we have to catch, and it is fatal.
  try {
    thread = std::thread([page = std::move(page), port, timing = std::move(timing)] {
      run_watcher(page, port, timing);
    });
  } catch (const std::system_error& e) {
    os::fatal(std::string("cannot start the readiness watcher: ") + e.what());
  }
  thread.detach();
}

}  // namespace vyn
